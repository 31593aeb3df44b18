#include "kesa/gl/font_renderer.h"

#include <GL/glew.h>

#include <memory>
#include <mutex>

#include "kesa/font/font_manager.h"
#include "kesa/gl/platform/gl_platform.h"

namespace kesa::gl {

namespace {

struct mode_switch_holder {
    std::mutex mutex;
    shader_mode_switch change;
};

mode_switch_holder& mode_switch()
{
    static auto* h = new mode_switch_holder();
    return *h;
}

constexpr std::int32_t distance_field_text_mode = 3;

class gl_font_renderer final : public font_renderer_interface {
public:
    void upload_atlas(font_atlas& atlas) override
    {
        if (atlas.pixels().empty())
            return;
        const auto width = static_cast<GLsizei>(atlas.atlas_width());
        const auto height = static_cast<GLsizei>(atlas.atlas_height());
        GLint previous_alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &previous_alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        if (atlas.sdf()) {
            GLint previous = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexStorage2D(GL_TEXTURE_2D, atlas.sdf_mip_levels(), GL_RGBA8, width, height);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, atlas.pixels().data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
            atlas.set_texture_name(texture);
        } else {
            GLint previous = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &previous);
            glBindTexture(GL_TEXTURE_RECTANGLE, texture);
            glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         atlas.pixels().data());
            glBindTexture(GL_TEXTURE_RECTANGLE, static_cast<GLuint>(previous));
            atlas.set_rectangle_texture(texture);
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, previous_alignment);
    }

    void release_atlas(font_atlas& atlas) override
    {
        // Texture names belong to the share group: any of its contexts may
        // delete them; without a context they can only be forgotten.
        const bool context = platform::gl_platform::current_context() != nullptr;
        for (GLuint name : {atlas.texture_name(), atlas.rectangle_texture()})
            if (name != 0 && context)
                glDeleteTextures(1, &name);
        atlas.set_texture_name(0);
        atlas.set_rectangle_texture(0);
    }

    void draw_mesh(const text_mesh& mesh, float x, float y) override
    {
        if (!mesh.vertices || mesh.vertices->empty())
            return;
        glTranslatef(x, y, 0.0f);
        shader_mode_switch change;
        std::int32_t previous_mode = 0;
        if (mesh.sdf) {
            {
                auto& holder = mode_switch();
                std::lock_guard<std::mutex> lock(holder.mutex);
                change = holder.change;
            }
            if (change)
                previous_mode = change(distance_field_text_mode);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, mesh.texture_name);
        } else {
            glEnable(GL_TEXTURE_RECTANGLE);
            glBindTexture(GL_TEXTURE_RECTANGLE, mesh.rectangle_texture);
        }

        // The vertices (u, v, x, y) are drawn from client memory, so that
        // every draw thread can draw the same mesh at once.
        GLint vertex_array = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array);
        glBindVertexArray(0);
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        const float* data = mesh.vertices->data();
        constexpr GLsizei stride = 4 * sizeof(float);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, stride, data + 2);
        glTexCoordPointer(2, GL_FLOAT, stride, data);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(mesh.vertex_count()));
        glPopClientAttrib();
        glBindVertexArray(static_cast<GLuint>(vertex_array));

        if (mesh.sdf) {
            if (change)
                change(previous_mode);
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_TEXTURE_2D);
        } else {
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
            glDisable(GL_TEXTURE_RECTANGLE);
        }
        glTranslatef(-x, -y, 0.0f);
    }
};

} // namespace

void set_shader_mode_switch(shader_mode_switch change)
{
    auto& holder = mode_switch();
    std::lock_guard<std::mutex> lock(holder.mutex);
    holder.change = std::move(change);
}

void install_font_renderer()
{
    font_manager::instance().set_renderer(std::make_shared<gl_font_renderer>());
}

} // namespace kesa::gl
