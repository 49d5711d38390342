#pragma once
// Small operations on a form's direct children that the front end's forms
// share.

#include "gui/Form.h"

// The id of a direct child of the form, -1 for anything else.
inline int32 ChildId(GForm* form, GWidget* sender)
{
    return sender != nullptr && sender->GetParent() == form ? sender->GetIdentifier() : -1;
}

inline void ShowChild(GForm* form, int32 id, bool shown)
{
    if (GWidget* child = form->FindChild(id))
        child->Show(shown);
}

inline void EnableChild(GForm* form, int32 id, bool enabled)
{
    if (GWidget* child = form->FindChild(id))
        child->Enable(enabled);
}
