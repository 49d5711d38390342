#pragma once
// Reading a device surface back into an image.

#include "core/imagelib/PixelFormat.h"
#include "platform/DeviceTypes.h"

class GImage;
namespace Platform
{
class GDevice;
}

// A new image of format holding the pixels of a device surface (screenshots,
// minimap and TV renders); the caller deletes it. A failed device call stops
// the program.
GImage* ReadDirect3DSurface(Platform::GDevice& device, Platform::GSurfaceHandle surface, GPixelFormat format);

// A new image of format holding what a render target surface shows: the
// surface is copied into system memory first (render targets cannot be
// locked). A failed device call stops the program.
GImage* ReadRenderTargetImage(Platform::GDevice& device, Platform::GSurfaceHandle renderTarget, GPixelFormat format);
