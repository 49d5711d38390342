#pragma once
// GRefCounted: the intrusive reference count of the resources a table owns
// (materials, water materials, model and animation prototypes). The count
// starts at 1 (the creator's reference); AddRef answers the new count and
// Release the count left; a release at 0 is a broken invariant of our own
// and stops the program with the kind's message. Release never deletes: the
// table that owns the object deletes it when the count reaches 0 (or, for
// prototypes, at its clean-up), and a reload hands the count over to the
// replacing object, which is why the count is a plain public field.
//
// Objects that delete themselves on their last Release and are reached
// through an interface (the engine, layouts, scenes, textures, fonts) use
// GBaseObject (BaseObject.h) instead; both answer AddRef and Release with
// the count after the call.
//
// The count keeps the width each kind's data gives it (unsigned for
// materials and animations, signed for water materials and models).

#include "platform/Types.h"

// What a kind's messages name: the log location's source, the functions and
// the texts of a release at 0 and of a destruction with references left.
struct GRefCountNames
{
    const char* Source;
    const char* ReleaseFunction;
    const char* ZeroMessage;      // "Material has 0 reference"
    const char* DestructorFunction;
    const char* Noun;             // "material": "Deleted material with nonzero reference-count: %s"
};

namespace RefCountedDetail
{
[[noreturn]] void ReleasedAtZero(const GRefCountNames& names);
void DeletedWithReferences(const GRefCountNames& names, const char* name);
} // namespace RefCountedDetail

template <typename Count> class GRefCounted
{
    static_assert(sizeof(Count) == 4, "the count is 32 bits wide");

public:
    GRefCounted(const GRefCounted&) = delete;
    GRefCounted& operator=(const GRefCounted&) = delete;

    // The new count.
    Count AddRef() { return ++RefCount; }
    // The count left; at 0 already, the program stops.
    Count Release()
    {
        if (RefCount == 0)
            RefCountedDetail::ReleasedAtZero(*Names);
        return --RefCount;
    }
    Count GetRefCount() const { return RefCount; }
    bool IsReferenced() const { return RefCount != 0; }

    Count RefCount = 1;

protected:
    explicit GRefCounted(const GRefCountNames& names) : Names(&names) {}
    ~GRefCounted() = default;

    // For the kind's destructor (the name is gone once the base runs): logs
    // at level 0 when references remain.
    void ReportIfReferenced(const char* name) const
    {
        if (RefCount != 0)
            RefCountedDetail::DeletedWithReferences(*Names, name);
    }

private:
    const GRefCountNames* Names;
};
