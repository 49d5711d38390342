#pragma once
// GAttachable: the small base of everything that can hang on a node of a
// model instance (models and effects). A free one has no parent and node
// -1; an attached one is listed by its parent's node, which hands it its
// visibility, its alpha and, once per frame, the node's world matrix.

#include "platform/Types.h"

class GModel;
class GIViewport;
struct GMatrix3;

class GAttachable
{
public:
    GAttachable() = default;
    GAttachable(const GAttachable&) = delete;
    GAttachable& operator=(const GAttachable&) = delete;
    // Detaches from the parent when still attached.
    virtual ~GAttachable();

    virtual void SetVisible(bool visible) = 0;
    virtual void SetAlpha(float alpha) = 0;
    // The parent went away (destroyed, or its node is gone after a
    // prototype swap); the attachable is free again.
    virtual void OnParentLost() {}
    virtual void Update(GIViewport* viewport, uint32 frameStamp, const GMatrix3* parentMatrix) = 0;

    GModel* GetParent() const { return Parent; }
    int32 GetNode() const { return Node; }
    bool IsAttached() const { return Parent != nullptr; }

private:
    friend class GModel;
    GModel* Parent = nullptr;
    int32 Node = -1;
};
