#pragma once
// Shared by the container tests: an element type that owns heap data and
// counts its live objects, so a missing or doubled release shows up as a
// wrong count (and as a leak or double free under the sanitizers).

#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"

struct GTracked
{
    static inline int Live = 0;

    int* Owned = nullptr;

    GTracked() { ++Live; }
    explicit GTracked(int value) : Owned(new int(value)) { ++Live; }
    GTracked(const GTracked& other) : Owned(other.Owned ? new int(*other.Owned) : nullptr) { ++Live; }
    GTracked& operator=(const GTracked& other)
    {
        if (this != &other)
        {
            delete Owned;
            Owned = other.Owned ? new int(*other.Owned) : nullptr;
        }
        return *this;
    }
    ~GTracked()
    {
        delete Owned;
        --Live;
    }

    // 0 for the empty element.
    int Value() const { return Owned ? *Owned : 0; }
};

G_RELOCATABLE(GTracked)
G_TYPE_NAME(GTracked, "struct GTracked")
