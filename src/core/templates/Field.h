#pragma once
// GField<T>: a two-dimensional grid of cells (row y holds the cells x = 0 ..
// width - 1) whose buffer is shared by reference count. Copying or assigning
// a grid shares the buffer, so two holders see each other's writes; the last
// holder to let go frees it. GObjectField<T> is the variant for cells with
// storage of their own: every cell is constructed, copied by assignment and
// destroyed with its type's operations.
//
// A non-empty buffer holds (height + 1) * width + 1 cells: one spare row and
// one spare cell past the grid, so readers that look one cell ahead at the
// last row or column stay inside it. The spare cells are zero bytes in a
// plain grid and freshly constructed in an object grid.
//
// Differences from the obvious:
// - CopyRect clips the block to both grids on every side; a negative
//   position moves the block's start instead of reaching before a buffer.
// - Copying within one buffer (a grid onto itself, or onto a grid sharing
//   it) gives the source as it was before the copy.
// - The object grid's new cells are already constructed, which is what a
//   fill gives them; Resize's fill byte applies to plain cells only.
// - A negative size, or a buffer whose cell count does not fit 32 bits,
//   stops the program.
//
// Main thread only. The destructor is not virtual: grids are held by value.

#include <climits>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/base/Logger.h"
#include "platform/Types.h"
#include "platform/ZeroedMemory.h"

template <typename T> class GObjectField;

template <typename T> class GField
{
public:
    // Cells with storage of their own need GObjectField.
    GField()
    {
        static_assert(std::is_trivially_copyable_v<T>, "cells with their own storage need GObjectField");
    }
    GField(const GField& other) { Share(other); }
    GField& operator=(const GField& other)
    {
        if (other.Data != Data)
        {
            Release();
            Share(other);
        }
        return *this;
    }
    ~GField() { Release(); }

    // Copies a w by h block from source at (srcX, srcY) to this grid at
    // (dstX, dstY), clipped to both grids; an empty block copies nothing.
    virtual void CopyRect(int dstX, int dstY, int w, int h, const GField& source, int srcX, int srcY)
    {
        CopyBlock<false>(dstX, dstY, w, h, source, srcX, srcY);
    }

    // A new size, the old contents moved by the offset. With fill, the new
    // cells hold the fill byte in every byte before the old contents are
    // copied in; without, cells the old grid does not cover have no defined
    // value. A width or height of 0 empties the grid.
    virtual void Resize(int newWidth, int newHeight, int offsetX, int offsetY, bool fill, uint8 fillByte)
    {
        ResizeCells<false>(newWidth, newHeight, offsetX, offsetY, fill, fillByte);
    }

    // A new size whose cells have no defined value until written, not even
    // zero: the buffer may be one freed lately (Platform::AllocForOverwrite).
    // Only for a grid its owner writes whole before anything can read it;
    // the spare cells are zero as in any plain grid. The same size keeps the
    // buffer as it is.
    void ResizeForOverwrite(int newWidth, int newHeight)
    {
        ResizeCells<false>(newWidth, newHeight, 0, 0, false, 0, true);
    }

    T& operator()(int x, int y) { return Data[y * Width + x]; }
    const T& operator()(int x, int y) const { return Data[y * Width + x]; }
    T* GetData() { return Data; }
    const T* GetData() const { return Data; }
    int32 GetWidth() const { return Width; }
    int32 GetHeight() const { return Height; }
    int32 GetSize() const { return Size; }
    bool IsEmpty() const { return Data == nullptr; }
    // Holders of the buffer; 0 for an empty grid.
    int32 GetReferenceCount() const { return RefCount != nullptr ? *RefCount : 0; }

protected:
    struct ObjectCells
    {
    };
    explicit GField(ObjectCells) {}

    void Share(const GField& other)
    {
        Data = other.Data;
        RefCount = other.RefCount;
        if (RefCount != nullptr)
            ++*RefCount;
        Width = other.Width;
        Height = other.Height;
        Size = other.Size;
        ZeroedBuffer = other.ZeroedBuffer;
    }

    void Release()
    {
        if (Data != nullptr)
        {
            if (--*RefCount == 0)
            {
                // Allocated with its element count, so an object grid's
                // cells are destroyed here too.
                if (ZeroedBuffer)
                    Platform::ZeroedFree(static_cast<void*>(Data));
                else
                    delete[] Data;
                delete RefCount;
            }
        }
        Data = nullptr;
        RefCount = nullptr;
    }

    template <bool Objects>
    void CopyBlock(int dstX, int dstY, int w, int h, const GField& source, int srcX, int srcY)
    {
        // Left and top: a negative start on either side shortens the block.
        const int shiftX = dstX < srcX ? dstX : srcX;
        if (shiftX < 0)
        {
            w += shiftX;
            dstX -= shiftX;
            srcX -= shiftX;
        }
        const int shiftY = dstY < srcY ? dstY : srcY;
        if (shiftY < 0)
        {
            h += shiftY;
            dstY -= shiftY;
            srcY -= shiftY;
        }
        if (w > Width - dstX)
            w = Width - dstX;
        if (w > source.Width - srcX)
            w = source.Width - srcX;
        if (h > Height - dstY)
            h = Height - dstY;
        if (h > source.Height - srcY)
            h = source.Height - srcY;
        if (w <= 0 || h <= 0 || Data == nullptr || source.Data == nullptr)
            return;
        // Within one buffer, walk away from the rows and cells still to be
        // read.
        const bool sameBuffer = Data == source.Data;
        const bool rowsUp = sameBuffer && dstY > srcY;
        for (int i = 0; i < h; ++i)
        {
            const int row = rowsUp ? h - 1 - i : i;
            T* to = Data + (dstY + row) * Width + dstX;
            const T* from = source.Data + (srcY + row) * source.Width + srcX;
            if constexpr (Objects || !std::is_trivially_copyable_v<T>)
            {
                if (sameBuffer && to > from)
                    for (int x = w - 1; x >= 0; --x)
                        to[x] = from[x];
                else
                    for (int x = 0; x < w; ++x)
                        to[x] = from[x];
            }
            else
                std::memmove(static_cast<void*>(to), static_cast<const void*>(from), size_t(w) * sizeof(T));
        }
    }

    template <bool Objects>
    void ResizeCells(int newWidth, int newHeight, int offsetX, int offsetY, bool fill, uint8 fillByte,
                     bool overwrite = false)
    {
        if (newWidth < 0 || newHeight < 0 || (int64(newHeight) + 1) * newWidth + 1 > INT32_MAX)
        {
            G_LOG_LOCATION("core/templates/Field", "GField::Resize");
            GLogger::Panic("invalid size (%d x %d)", newWidth, newHeight);
        }
        if (newWidth == Width && newHeight == Height && offsetX == 0 && offsetY == 0)
            return;
        if (newWidth == 0 || newHeight == 0)
        {
            Release();
            Width = Height = Size = 0;
            return;
        }
        const int32 cells = (newHeight + 1) * newWidth + 1;
        GField fresh{ObjectCells{}};
        // Plain cells come as zeroed memory, which a large grid gets as
        // untouched pages from the system: a zero-filled grid costs nothing
        // until its cells are written (filling it byte by byte would fault in
        // every page at once, the bulk of making a large map's grids).
        constexpr bool plain = !Objects && std::is_trivially_copyable_v<T>;
        const bool zeroed = !fill || fillByte == 0;
        if constexpr (plain)
        {
            static_assert(alignof(T) <= alignof(std::max_align_t), "cells aligned past any type's alignment");
            fresh.ZeroedBuffer = true;
            const size_t bytes = size_t(cells) * sizeof(T);
            fresh.Data = static_cast<T*>(overwrite ? Platform::AllocForOverwrite(bytes) : Platform::ZeroedAlloc(bytes));
        }
        else if constexpr (Objects)
            fresh.Data = new (std::nothrow) T[size_t(cells)]();
        else
            fresh.Data = new (std::nothrow) T[size_t(cells)];
        fresh.RefCount = fresh.Data != nullptr ? new (std::nothrow) int32(1) : nullptr;
        if (fresh.RefCount == nullptr)
        {
            if (fresh.ZeroedBuffer)
                Platform::ZeroedFree(static_cast<void*>(fresh.Data));
            else
                delete[] fresh.Data;
            fresh.Data = nullptr;
            G_LOG_LOCATION("core/templates/Field", "GField::Resize");
            GLogger::Panic("Out of memory (%d cells)", cells);
        }
        fresh.Width = newWidth;
        fresh.Height = newHeight;
        fresh.Size = newWidth * newHeight;
        // The spare cells are zero already, but in a block for overwrite.
        if constexpr (plain)
        {
            if (overwrite)
            {
                std::memset(static_cast<void*>(fresh.Data + fresh.Size), 0, size_t(cells - fresh.Size) * sizeof(T));
                Release();
                Share(fresh);
                return;
            }
            if (!zeroed)
                std::memset(static_cast<void*>(fresh.Data), fillByte, size_t(fresh.Size) * sizeof(T));
        }
        fresh.template CopyBlock<Objects>(offsetX > 0 ? offsetX : 0, offsetY > 0 ? offsetY : 0,
                                          newWidth > Width ? newWidth : Width,
                                          newHeight > Height ? newHeight : Height, *this,
                                          offsetX < 0 ? -offsetX : 0, offsetY < 0 ? -offsetY : 0);
        Release();
        Share(fresh);
    }

    T* Data = nullptr;
    int32* RefCount = nullptr;
    int32 Width = 0;
    int32 Height = 0;
    int32 Size = 0;
    // The buffer came from Platform::ZeroedAlloc (plain cells), not new[].
    bool ZeroedBuffer = false;
};

template <typename T> class GObjectField : public GField<T>
{
public:
    GObjectField() : GField<T>(typename GField<T>::ObjectCells{}) {}
    GObjectField(const GObjectField& other) : GField<T>(typename GField<T>::ObjectCells{}) { this->Share(other); }
    GObjectField& operator=(const GObjectField& other)
    {
        if (other.Data != this->Data)
        {
            this->Release();
            this->Share(other);
        }
        return *this;
    }

    // Cell by cell through T's assignment: the copies own their storage.
    void CopyRect(int dstX, int dstY, int w, int h, const GField<T>& source, int srcX, int srcY) override
    {
        this->template CopyBlock<true>(dstX, dstY, w, h, source, srcX, srcY);
    }
    // Every new cell is constructed; fill and fillByte change nothing.
    void Resize(int newWidth, int newHeight, int offsetX, int offsetY, bool fill, uint8 fillByte) override
    {
        this->template ResizeCells<true>(newWidth, newHeight, offsetX, offsetY, fill, fillByte);
    }
    // Every cell is constructed: there is no grid of unwritten cells.
    void ResizeForOverwrite(int newWidth, int newHeight) = delete;
};
