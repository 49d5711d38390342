// Skinning and tweening of a vertex. The registers from c21 (c27 with
// DEFORM_FROM_C27, the low-detail and flat passes) hold either the bone
// matrices, three registers each with register k holding column k of the
// bone's 4x3 matrix, or the tween factors of the key frames in one
// register. Bone indices come as four bytes read as a colour; the first
// index has the largest weight.

#ifdef DEFORM_FROM_C27
float4 Deform[76] : register(c27);
#else
float4 Deform[78] : register(c21);
#endif

// The four bone indices of a vertex, each times three (its first register).
int4 BoneRegisters(float4 packed)
{
    return int4(packed.zyxw * 255.001953) * 3;
}

float3 BonePoint(int bone, float4 p)
{
    return float3(dot(p, Deform[bone]), dot(p, Deform[bone + 1]), dot(p, Deform[bone + 2]));
}

float3 BoneVector(int bone, float3 v)
{
    return float3(dot(v, Deform[bone].xyz), dot(v, Deform[bone + 1].xyz), dot(v, Deform[bone + 2].xyz));
}

// Skinning: SKINNING1 takes the first bone alone, otherwise the four
// bones are blended by their weights.
void SkinVertex(float4 packed, float4 weights, inout float4 position, inout float3 normal, inout float3 tangent,
                inout float3 binormal)
{
    int4 bone = BoneRegisters(packed);
#ifdef SKINNING1
    position = float4(BonePoint(bone.x, position), 1);
    normal = BoneVector(bone.x, normal);
    tangent = BoneVector(bone.x, tangent);
    binormal = BoneVector(bone.x, binormal);
#else
    float3 p = BonePoint(bone.x, position) * weights.x + BonePoint(bone.y, position) * weights.y +
               BonePoint(bone.z, position) * weights.z + BonePoint(bone.w, position) * weights.w;
    normal = BoneVector(bone.x, normal) * weights.x + BoneVector(bone.y, normal) * weights.y +
             BoneVector(bone.z, normal) * weights.z + BoneVector(bone.w, normal) * weights.w;
    tangent = BoneVector(bone.x, tangent) * weights.x + BoneVector(bone.y, tangent) * weights.y +
              BoneVector(bone.z, tangent) * weights.z + BoneVector(bone.w, tangent) * weights.w;
    binormal = BoneVector(bone.x, binormal) * weights.x + BoneVector(bone.y, binormal) * weights.y +
               BoneVector(bone.z, binormal) * weights.z + BoneVector(bone.w, binormal) * weights.w;
    position = float4(p, 1);
#endif
}

// Tweening: the key frames weighted by the factors (x, y and, with
// TWEENING3, z).
float4 TweenFactors()
{
    return Deform[0];
}
