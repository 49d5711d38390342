// The falloff of a point or spot light, shared by the per-pixel and the
// per-vertex passes. The including file declares Attenuation (from the
// light's attenuation kind), SpotDirection (towards the light) and Cone
// (outer, inner angle) at its own registers first.

// How much of the light reaches a point d away: 1 within the near range,
// 0 from the far range on.
float AttenuationAt(float d)
{
#if defined(ATTENUATION_CONSTANT)
    return d * d < Attenuation.x ? 1 : 0;
#elif defined(ATTENUATION_INVERSE)
    return saturate(Attenuation.x / max(d, 1e-4) - Attenuation.y);
#else
    return saturate(Attenuation.x / max(d * d, 1e-8) - Attenuation.y);
#endif
}

// Full light inside the inner cone, none outside the outer one.
float ConeAt(float3 toLight)
{
    float c = dot(toLight, SpotDirection.xyz);
    float outer = cos(Cone.x * 0.5);
    float inner = Cone.y > 0 && Cone.y < Cone.x ? cos(Cone.y * 0.5) : outer + 1e-3;
    return saturate((c - outer) / (inner - outer));
}
