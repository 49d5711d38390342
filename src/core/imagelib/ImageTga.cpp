// Uncompressed TGA files (true colour and grey) into and out of GImage.
// Problems are warnings and a false result, never a stop: source pictures
// are data, and a bad one must not take the program down.

#include <climits>
#include <memory>
#include <cstdio>
#include <string>

#include "core/base/ByteOrder.h"
#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"

namespace
{
constexpr int TgaHeaderSize = 18;

const char* Text(const char* s)
{
    return s ? s : "";
}
} // namespace

bool GImage::LoadTGA(const char* fileName, const char* callerName)
{
    Free();
    const std::unique_ptr<GStream> file(GetFileSystem().OpenRead(fileName, callerName));
    if (!file)
        return false;

    try
    {
        uint8 header[TgaHeaderSize];
        file->Read(header, TgaHeaderSize);
        const uint8 idLength = header[0], colourMapType = header[1], imageType = header[2];
        const uint8 depth = header[16], descriptor = header[17];
        const uint16 width = LoadU16(header + 12), height = LoadU16(header + 14);

        // A picture without pixels is no picture; refusing it here keeps
        // every later size computation meaningful.
        if (colourMapType != 0 || (imageType != 2 && imageType != 3) || LoadU16(header + 3) != 0 ||
            LoadU16(header + 5) != 0 || LoadU16(header + 8) != 0 || LoadU16(header + 10) != 0 || width == 0 ||
            height == 0)
        {
            G_LOG_LOCATION("core/imagelib/Image", "GImage::LoadTGA");
            GLogger::Warning("%s: Invalid TGA header format", Text(fileName));
            return false;
        }

        Format = PF_UNKNOWN;
        const int alphaBits = descriptor & 0x1F;
        if (imageType == 2 && depth == 32 && alphaBits == 8)
            Format = PF_A8R8G8B8;
        else if (imageType == 2 && depth == 32 && alphaBits == 0)
            Format = PF_X8R8G8B8;
        else if (imageType == 2 && depth == 24)
            Format = PF_R8G8B8;
        else if (imageType == 2 && depth == 16)
            Format = PF_X1R5G5B5;
        else if (imageType == 3 && depth == 8)
            Format = PF_L8;
        if (Format == PF_UNKNOWN)
        {
            G_LOG_LOCATION("core/imagelib/Image", "GImage::LoadTGA");
            GLogger::Warning("%s: Invalid TGA file format", Text(fileName));
            return false;
        }

        // Skip the image-ID field, then make sure the file really holds the
        // pixels its header promises before allocating for them (sizes in
        // 64 bits: 65535 x 65535 x 4 does not fit 32).
        file->Seek(idLength, GStream::SeekCurrent);
        const int64 bytes = int64(width) * height * (depth / 8);
        const uint64 left = file->GetBytesLeft();
        if (bytes > INT_MAX)
        {
            G_LOG_LOCATION("core/imagelib/Image", "GImage::LoadTGA");
            GLogger::Warning("%s: Invalid TGA header format", Text(fileName));
            return false;
        }
        if (uint64(bytes) > left)
            throw GError::Formatted("Read failed: Expected %d bytes, read %d.", int(bytes), int(left));

        Width = width;
        Height = height;
        Allocate();
        file->Read(Data, uint32(DataSize));

        // Bottom-left origin: rows are stored bottom to top. Present the
        // picture top-down without moving bytes.
        if (!(descriptor & 0x20))
        {
            Data = Buffer + (DataSize - Pitch);
            Pitch = -Pitch;
        }
        return true;
    }
    catch (const GError& error)
    {
        Free();
        G_LOG_LOCATION("core/imagelib/Image", "GImage::LoadTGA");
        GLogger::Warning("%s: Error loading file \"%s\": %s", Text(callerName), Text(fileName), error.What());
        return false;
    }
}

bool GImage::SaveTGA(const char* fileName, const char* callerName)
{
    if (Format != PF_R8G8B8 && Format != PF_A8R8G8B8 && Format != PF_X8R8G8B8 && Format != PF_R5G6B5 &&
        Format != PF_L8)
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::SaveTGA");
        GLogger::Warning("%s: Invalid pixel format", Text(callerName));
        return false;
    }
    // The header holds 16-bit sides; a larger picture would be written with
    // a header that does not describe its pixels.
    if (Width < 1 || Height < 1 || Width > 65535 || Height > 65535 || !Data)
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::SaveTGA");
        GLogger::Warning("%s: Invalid image size (%d x %d)", Text(callerName), Width, Height);
        return false;
    }

    // An existing file is replaced only once its successor is completely
    // written: write a temporary file beside it, then rename it over.
    GBaseString<char> tempName;
    GFileSystem& files = GetFileSystem();
    std::unique_ptr<GStream> file(files.OpenTemporary(Text(fileName), tempName, callerName));
    if (!file)
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::SaveTGA");
        GLogger::Warning("%s: Can't save file \"%s\"", Text(callerName), Text(fileName));
        return false;
    }

    try
    {
        uint8 header[TgaHeaderSize] = {};
        header[2] = Format == PF_L8 ? 3 : 2;
        StoreU16(header + 12, uint16(Width));
        StoreU16(header + 14, uint16(Height));
        header[16] = uint8(PixelSize * 8);
        header[17] = Format == PF_A8R8G8B8 ? 0x28 : 0x20; // always top-down
        file->Write(header, TgaHeaderSize);

        const int32 rowBytes = Width * PixelSize;
        if (Pitch == rowBytes)
            file->Write(Data, uint32(int64(rowBytes) * Height));
        else
            for (int32 y = 0; y < Height; ++y)
                file->Write(Data + int64(y) * Pitch, uint32(rowBytes));
    }
    catch (const GError& error)
    {
        file.reset();
        files.DeleteFile(tempName.CStr());
        G_LOG_LOCATION("core/imagelib/Image", "GImage::SaveTGA");
        GLogger::Warning("%s: Error saving file \"%s\": %s", Text(callerName), Text(fileName), error.What());
        return false;
    }
    file.reset();

    if (!files.ReplaceFile(tempName.CStr(), fileName))
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::SaveTGA");
        GLogger::Warning("%s: Can't save file \"%s\"", Text(callerName), Text(fileName));
        return false;
    }
    return true;
}
