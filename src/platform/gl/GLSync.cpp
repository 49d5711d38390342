// Waiting for the draws in flight, for locks of persistently mapped
// buffers that may overwrite what those draws read.
#include "platform/gl/GLDevice.h"

namespace Platform::GL
{
void GGLDevice::WaitForDraws()
{
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (fence == nullptr)
        return;
    // The first wait flushes the commands so the fence can signal. A GPU
    // that never answers must not hang the game: after about ten seconds
    // the lock goes ahead.
    GLbitfield flags = GL_SYNC_FLUSH_COMMANDS_BIT;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const GLenum result = glClientWaitSync(fence, flags, GLuint64(100000000)); // 100 ms
        if (result != GL_TIMEOUT_EXPIRED)
            break;
        flags = 0;
    }
    glDeleteSync(fence);
}
} // namespace Platform::GL
