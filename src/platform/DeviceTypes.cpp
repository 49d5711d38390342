/*
 * Answers questions about Direct3D 9 values without touching a device: names of result codes,
 * vertices per primitive, FVF codes expanded to vertex declarations, and the memory layout of
 * pixel formats. The functions keep no state between calls. An FVF code goes through BuildFvf,
 * which appends elements to a GFvfBuilder; FvfStride runs it without an output array and reads the
 * final offset, while FvfToDeclaration has the elements written. FormatPitch and FormatRows both
 * derive their sizes from FormatLayout.
 */
#include "platform/DeviceTypes.h"

namespace Platform
{
// The answers are string literals, so a caller may keep the pointer and must not free it. Case
// values must differ, so an alias such as S_OK, which equals D3D_OK, cannot get a case of its own.
const char* ResultName(GResult result)
{
    switch (result)
    {
    case D3D_OK:
        return "D3D_OK";
    case S_FALSE:
        return "S_FALSE";
    case E_NOTIMPL:
        return "E_NOTIMPL";
    case E_FAIL:
        return "E_FAIL";
    case E_OUTOFMEMORY:
        return "E_OUTOFMEMORY";
    case E_INVALIDARG:
        return "E_INVALIDARG";
    case D3DERR_OUTOFVIDEOMEMORY:
        return "D3DERR_OUTOFVIDEOMEMORY";
    case D3DERR_WASSTILLDRAWING:
        return "D3DERR_WASSTILLDRAWING";
    case D3DERR_WRONGTEXTUREFORMAT:
        return "D3DERR_WRONGTEXTUREFORMAT";
    case D3DERR_UNSUPPORTEDCOLOROPERATION:
        return "D3DERR_UNSUPPORTEDCOLOROPERATION";
    case D3DERR_UNSUPPORTEDCOLORARG:
        return "D3DERR_UNSUPPORTEDCOLORARG";
    case D3DERR_UNSUPPORTEDALPHAOPERATION:
        return "D3DERR_UNSUPPORTEDALPHAOPERATION";
    case D3DERR_UNSUPPORTEDALPHAARG:
        return "D3DERR_UNSUPPORTEDALPHAARG";
    case D3DERR_TOOMANYOPERATIONS:
        return "D3DERR_TOOMANYOPERATIONS";
    case D3DERR_CONFLICTINGTEXTUREFILTER:
        return "D3DERR_CONFLICTINGTEXTUREFILTER";
    case D3DERR_UNSUPPORTEDFACTORVALUE:
        return "D3DERR_UNSUPPORTEDFACTORVALUE";
    case D3DERR_CONFLICTINGRENDERSTATE:
        return "D3DERR_CONFLICTINGRENDERSTATE";
    case D3DERR_UNSUPPORTEDTEXTUREFILTER:
        return "D3DERR_UNSUPPORTEDTEXTUREFILTER";
    case D3DERR_CONFLICTINGTEXTUREPALETTE:
        return "D3DERR_CONFLICTINGTEXTUREPALETTE";
    case D3DERR_DRIVERINTERNALERROR:
        return "D3DERR_DRIVERINTERNALERROR";
    case D3DERR_NOTFOUND:
        return "D3DERR_NOTFOUND";
    case D3DERR_MOREDATA:
        return "D3DERR_MOREDATA";
    case D3DERR_DEVICELOST:
        return "D3DERR_DEVICELOST";
    case D3DERR_DEVICENOTRESET:
        return "D3DERR_DEVICENOTRESET";
    case D3DERR_NOTAVAILABLE:
        return "D3DERR_NOTAVAILABLE";
    case D3DERR_INVALIDDEVICE:
        return "D3DERR_INVALIDDEVICE";
    case D3DERR_INVALIDCALL:
        return "D3DERR_INVALIDCALL";
    case D3DERR_DRIVERINVALIDCALL:
        return "D3DERR_DRIVERINVALIDCALL";
    default:
        return "Unknown";
    }
}

// Lists use separate vertices while strips and fans share them: 4 triangles take 12 vertices as a
// list but 6 as a strip or fan. The strip formulas hold from one primitive up; a count of 0 gives
// 1 or 2 there.
uint32 PrimitiveVertexCount(uint32 type, uint32 primitiveCount)
{
    switch (type)
    {
    case D3DPT_POINTLIST:
        return primitiveCount;
    case D3DPT_LINELIST:
        return primitiveCount * 2;
    case D3DPT_LINESTRIP:
        return primitiveCount + 1;
    case D3DPT_TRIANGLELIST:
        return primitiveCount * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return primitiveCount + 2;
    default:
        return 0;
    }
}

// GFvfBuilder advances its offset by this size, so a type that BuildFvf emits must be listed here,
// or the next element would land on the same offset.
uint32 DeclarationTypeSize(uint32 type)
{
    switch (type)
    {
    case D3DDECLTYPE_FLOAT1:
        return 4;
    case D3DDECLTYPE_FLOAT2:
        return 8;
    case D3DDECLTYPE_FLOAT3:
        return 12;
    case D3DDECLTYPE_FLOAT4:
        return 16;
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N:
    case D3DDECLTYPE_FLOAT16_2:
        return 4;
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4:
        return 8;
    default:
        return 0;
    }
}

namespace
{
// Collects the elements of one vertex in memory order. Offset is where the next element starts, so
// after the last Add it equals the vertex stride.
struct GFvfBuilder
{
    GVertexElement* Out;
    uint32 Capacity;
    uint32 Count = 0;
    uint16 Offset = 0;
    bool Overflow = false;

    void Add(uint8 type, uint8 usage, uint8 index)
    {
        // With a capacity of 4, three elements fit and the fourth sets Overflow, which BuildFvf
        // turns into a failure at its end.
        if (Count + 1 >= Capacity) // room for the end marker stays
        {
            Overflow = true;
            return;
        }
        // A null Out still counts and measures; FvfStride relies on this.
        if (Out != nullptr)
            Out[Count] = GVertexElement{0, Offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
        Count++;
        Offset = uint16(Offset + DeclarationTypeSize(type));
    }
};

// Elements are added in the fixed order in which an FVF vertex lies in memory, so the calls to Add
// must not be reordered. A false result can leave some elements already added to the builder.
bool BuildFvf(uint32 fvf, GFvfBuilder& b)
{
    // Collects the bits this function understands; a code with any other bit is refused instead of
    // giving a stride that ignores it.
    uint32 known = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                   D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR;
    uint32 texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The count field is wide enough to hold values above 8, but Direct3D 9 has eight texture
    // coordinate sets.
    if (texCount > 8)
        return false;
    // Two size bits per coordinate set start at bit 16. With two sets, bits 16 to 19 are accepted,
    // and a size given for a third set makes the code invalid.
    for (uint32 i = 0; i < texCount; ++i)
        known |= 3u << (16 + 2 * i);
    if ((fvf & ~known) != 0)
        return false;
    bool lastBetaUByte = (fvf & D3DFVF_LASTBETA_UBYTE4) != 0;
    bool lastBetaColor = (fvf & D3DFVF_LASTBETA_D3DCOLOR) != 0;
    if (lastBetaUByte && lastBetaColor)
        return false;

    uint32 position = fvf & D3DFVF_POSITION_MASK;
    switch (position)
    {
    case 0:
        break;
    case D3DFVF_XYZ:
        b.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
        break;
    case D3DFVF_XYZRHW:
        b.Add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0);
        break;
    case D3DFVF_XYZW:
        b.Add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0);
        break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
    {
        b.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
        // The blended position codes step by 2 from 6: XYZB1 gives (6 - 4) / 2 = 1 and XYZB5 gives
        // (14 - 4) / 2 = 5.
        uint32 betas = (position - 4) / 2;
        bool lastBeta = lastBetaUByte || lastBetaColor;
        // With a last-beta flag the final beta holds packed matrix indices instead of a weight.
        // XYZB4 with the UBYTE4 flag is three weights plus indices: 12 + 12 + 4 = 28 bytes.
        uint32 weights = lastBeta ? betas - 1 : betas;
        // XYZB5 without a last-beta flag leaves five weights, and the widest float type has four
        // components.
        if (weights > 4)
            return false;
        // The FLOAT1 to FLOAT4 types are consecutive, so three weights select FLOAT3. XYZB1 with a
        // last-beta flag has no weights and must skip this.
        if (weights > 0)
            b.Add(uint8(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
        if (lastBeta)
            b.Add(lastBetaUByte ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0);
        break;
    }
    default:
        return false;
    }
    // The last-beta flags need a blended position. XYZW has a value above XYZB5, so the second
    // comparison catches it.
    if ((position < D3DFVF_XYZB1 || position > D3DFVF_XYZB5) && (lastBetaUByte || lastBetaColor))
        return false;
    if (fvf & D3DFVF_NORMAL)
        b.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (fvf & D3DFVF_PSIZE)
        b.Add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (fvf & D3DFVF_DIFFUSE)
        b.Add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_SPECULAR)
        b.Add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    for (uint32 i = 0; i < texCount; ++i)
    {
        // Indexed by the two size bits, whose order is not ascending: 0 means two floats and 3
        // means one. Position, normal and one set with code 0 make 12 + 12 + 8 = 32 bytes.
        static const uint8 kTypes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,
                                        D3DDECLTYPE_FLOAT1};
        b.Add(kTypes[(fvf >> (16 + 2 * i)) & 3], D3DDECLUSAGE_TEXCOORD, uint8(i));
    }
    return !b.Overflow;
}
} // namespace

// The extra slot stands for the end marker, so kMaxDeclarationLength elements can be measured. An
// fvf of 0 describes no elements and yields 0 as well.
uint32 FvfStride(uint32 fvf)
{
    GFvfBuilder b{nullptr, kMaxDeclarationLength + 1};
    return BuildFvf(fvf, b) ? b.Offset : 0;
}

// The capacity must include the end marker. The longest code gives 15 elements, so 16 slots are
// enough. After a false result the array may be partly written and has no end marker.
bool FvfToDeclaration(uint32 fvf, GVertexElement* elements, uint32 capacity)
{
    if (elements == nullptr || capacity == 0)
        return false;
    GFvfBuilder b{elements, capacity};
    if (!BuildFvf(fvf, b))
        return false;
    // Add leaves this slot free, so Count is below capacity here.
    elements[b.Count] = kDeclarationEnd;
    return true;
}

// A format not listed keeps the defaults: Valid is false and BytesPerUnit is 0, which makes
// FormatPitch return 0.
GFormatLayout FormatLayout(uint32 format)
{
    GFormatLayout l;
    auto plain = [&](uint32 bytes)
    {
        l.Valid = true;
        l.BytesPerUnit = bytes;
    };
    auto depth = [&](uint32 bytes, bool stencil)
    {
        plain(bytes);
        l.Depth = true;
        l.Stencil = stencil;
    };
    switch (format)
    {
    case D3DFMT_R8G8B8:
        plain(3);
        break;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_A2W10V10U10:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
        plain(4);
        break;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_L16:
    case D3DFMT_R16F:
    case D3DFMT_CxV8U8:
    case D3DFMT_UYVY:
    case D3DFMT_YUY2:
    case D3DFMT_R8G8_B8G8:
    case D3DFMT_G8R8_G8B8:
        plain(2);
        break;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
        plain(1);
        break;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_Q16W16V16U16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
        plain(8);
        break;
    case D3DFMT_A32B32G32R32F:
        plain(16);
        break;
    // The unit is a 4 x 4 block from here on: 8 bytes for DXT1 and 16 for the other DXT formats.
    case D3DFMT_DXT1:
        plain(8);
        l.Compressed = true;
        break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        plain(16);
        l.Compressed = true;
        break;
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D16:
        depth(2, false);
        break;
    case D3DFMT_D15S1:
        depth(2, true);
        break;
    case D3DFMT_D32:
    case D3DFMT_D24X8:
    case D3DFMT_D32F_LOCKABLE:
        depth(4, false);
        break;
    case D3DFMT_D24S8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D24FS8:
        depth(4, true);
        break;
    default:
        break;
    }
    return l;
}

// Partial blocks count as whole ones: 10 pixels of DXT1 need 3 blocks, 24 bytes, while 10 pixels
// of A8R8G8B8 take 40. No alignment padding is added.
uint32 FormatPitch(uint32 format, uint32 width)
{
    GFormatLayout l = FormatLayout(format);
    return l.Compressed ? ((width + 3) / 4) * l.BytesPerUnit : width * l.BytesPerUnit;
}

// A DXT height of 10 gives 3 block rows, and a height of 1 still gives 1. Formats that are not
// compressed, unknown ones included, return the height unchanged.
uint32 FormatRows(uint32 format, uint32 height)
{
    return FormatLayout(format).Compressed ? (height + 3) / 4 : height;
}
} // namespace Platform
