#pragma once
// Small float vectors: the value types all geometry, rendering and game code
// computes with. Plain records (standard layout, trivially copyable, fields
// in storage order), copied by value; everything here is inline and
// allocation-free because it sits in the inner loops of collision,
// animation and drawing.
//
// Default construction leaves the components uninitialised, as for a plain
// float; write `GVector3 v{}` or call Zero() for zeros.
//
// Positions (GPoint2, GPoint3) share their vector's layout and operations;
// they exist to say what a value means, so they convert freely.

#include <cmath>

class GStream;

struct GVector2
{
    float x, y;

    GVector2() = default;
    constexpr GVector2(float ax, float ay) : x(ax), y(ay) {}

    void Zero() { x = y = 0.0f; }

    GVector2 operator+(const GVector2& b) const { return GVector2(x + b.x, y + b.y); }
    GVector2 operator-(const GVector2& b) const { return GVector2(x - b.x, y - b.y); }
    GVector2 operator-() const { return GVector2(-x, -y); }
    GVector2 operator*(float s) const { return GVector2(x * s, y * s); }
    GVector2& operator+=(const GVector2& b)
    {
        x += b.x;
        y += b.y;
        return *this;
    }
    GVector2& operator-=(const GVector2& b)
    {
        x -= b.x;
        y -= b.y;
        return *this;
    }
    GVector2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    bool operator==(const GVector2& b) const { return x == b.x && y == b.y; }
    bool operator!=(const GVector2& b) const { return !(*this == b); }

    float Dot(const GVector2& b) const { return x * b.x + y * b.y; }
    float LengthSquared() const { return x * x + y * y; }
    float Length() const { return std::sqrt(x * x + y * y); }

    // Scales to unit length; a vector too short to have a direction
    // (squared length at most 1e-36) is left unchanged.
    void Normalize()
    {
        float lengthSquared = LengthSquared();
        if (lengthSquared > 1e-36f)
        {
            float length = std::sqrt(lengthSquared);
            x /= length;
            y /= length;
        }
    }
};

inline GVector2 operator*(float s, const GVector2& v)
{
    return v * s;
}

struct GPoint2 : GVector2
{
    GPoint2() = default;
    constexpr GPoint2(float ax, float ay) : GVector2(ax, ay) {}
    constexpr GPoint2(const GVector2& v) : GVector2(v) {}
};

struct GTexCoords
{
    float u, v;

    GTexCoords() = default;
    constexpr GTexCoords(float au, float av) : u(au), v(av) {}
    bool operator==(const GTexCoords& b) const { return u == b.u && v == b.v; }
    bool operator!=(const GTexCoords& b) const { return !(*this == b); }
};

struct GVector3
{
    float x, y, z;

    GVector3() = default;
    constexpr GVector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    constexpr GVector3(const GVector2& v, float az) : x(v.x), y(v.y), z(az) {}

    void Zero() { x = y = z = 0.0f; }

    // out = this + b; out may be this or b.
    GVector3& Add(GVector3& out, const GVector3& b) const
    {
        out = GVector3(x + b.x, y + b.y, z + b.z);
        return out;
    }
    // out = this × s; out may be this.
    GVector3& Scale(GVector3& out, float s) const
    {
        out = GVector3(x * s, y * s, z * s);
        return out;
    }

    GVector3 operator+(const GVector3& b) const { return GVector3(x + b.x, y + b.y, z + b.z); }
    GVector3 operator-(const GVector3& b) const { return GVector3(x - b.x, y - b.y, z - b.z); }
    GVector3 operator-() const { return GVector3(-x, -y, -z); }
    GVector3 operator*(float s) const { return GVector3(x * s, y * s, z * s); }
    GVector3& operator+=(const GVector3& b)
    {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    GVector3& operator-=(const GVector3& b)
    {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    GVector3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    bool operator==(const GVector3& b) const { return x == b.x && y == b.y && z == b.z; }
    bool operator!=(const GVector3& b) const { return !(*this == b); }

    float Dot(const GVector3& b) const { return x * b.x + y * b.y + z * b.z; }
    GVector3 Cross(const GVector3& b) const
    {
        return GVector3(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
    }
    float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }

    // Scales to unit length in place; a vector whose squared length is at
    // most 1e-36 has no usable direction and becomes (0, 0, 0).
    void Normalize()
    {
        float lengthSquared = LengthSquared();
        if (lengthSquared > 1e-36f)
        {
            float length = std::sqrt(lengthSquared);
            x /= length;
            y /= length;
            z /= length;
        }
        else
        {
            Zero();
        }
    }
    GVector3 GetNormalized() const
    {
        GVector3 result = *this;
        result.Normalize();
        return result;
    }

    // Three 4-byte little-endian floats, x, y, z, one stream call each; a
    // short read throws as every stream read does.
    void Write(GStream& stream) const;
    void Read(GStream& stream);
};

inline GVector3 operator*(float s, const GVector3& v)
{
    return v * s;
}

struct GPoint3 : GVector3
{
    GPoint3() = default;
    constexpr GPoint3(float ax, float ay, float az) : GVector3(ax, ay, az) {}
    constexpr GPoint3(const GVector3& v) : GVector3(v) {}
};

struct GVector4
{
    float x, y, z, w;

    GVector4() = default;
    constexpr GVector4(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    constexpr GVector4(const GVector3& v, float aw) : x(v.x), y(v.y), z(v.z), w(aw) {}

    void Zero() { x = y = z = w = 0.0f; }
    bool operator==(const GVector4& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
    bool operator!=(const GVector4& b) const { return !(*this == b); }
};
