#pragma once
// A picture of a model prototype for a person to look at: its drawn meshes
// with their materials' diffuse textures and a fixed light, seen from a
// fixed three-quarter view above the front, drawn by the device into an
// image of the asked size. The model is placed as the scene places a
// prototype at the origin (node transforms, the axis matrix, the scale);
// skinned meshes are drawn in their bind pose.

#include "core/geometry/Bounds.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "platform/Types.h"

class GEngine;
class GImage;
class GPModel;

constexpr uint32 kModelPreviewBackground = 0xFF3050A0u;

// The orthographic view of a preview: world points to pixels (x right, y
// down, centres at +0.5) and depth 0..1.
struct GModelPreviewView
{
    GVector3 Right{1.0f, 0.0f, 0.0f};
    GVector3 Down{0.0f, -1.0f, 0.0f};
    GVector3 Forward{0.0f, 0.0f, 1.0f};
    GVector3 Centre{0.0f, 0.0f, 0.0f};
    float PixelsPerUnit = 1.0f;
    float ImageCentreX = 0.0f;
    float ImageCentreY = 0.0f;
    float Depth = 1.0f; // world extent along Forward mapped to 0..1

    // x, y in pixels, z the depth.
    GVector3 Project(const GVector3& world) const;
};

// Where node `node` of the model sits in the world: its transform and its
// ancestors', then the axis matrix and the scale.
GMatrix3 GetModelNodePlacement(const GPModel& model, int node);

// The view that fits a world box into the image, a margin of a tenth kept
// on every side.
GModelPreviewView FitModelPreviewView(const GBox3& bounds, uint32 width, uint32 height);

// A new A8R8G8B8 image of the model of handle `model` on the background
// colour; the caller deletes it. Null for a handle that is not a model or
// a model without drawn triangles. The view used is written to `view` when
// it is given.
GImage* CreateModelPreview(GEngine& engine, uint32 model, uint32 width, uint32 height,
                           GModelPreviewView* view = nullptr);
