#include "kesa/video/h264_hw_decoder.h"

#include <GL/glew.h>
#include <pthread.h>

#include "kesa/config_singleton.h"
#include "kesa/gl/cg/fragment_program.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_context.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/system/file_stream.h"
#include "kesa/video/h264_conversion_program.h"
#include "kesa/video/h264_frame_record.h"
#include "kesa/video/yuv_hw_converter.h"

namespace kesa::video {

using monitoring::profile_scope;

namespace {

constexpr const char* repeated_note = "\n(Note: This issue may have been triggered several times.)";

enum log_kind { log_invalid_position = 0, log_decode_stream = 1, log_upload = 2, log_wait = 3 };

void delete_fence(void*& fence)
{
    if (fence)
        glDeleteSync(static_cast<GLsync>(fence));
    fence = nullptr;
}

/// A fence after the commands issued so far, flushed so that the other
/// context's wait on it can end.
void* insert_fence()
{
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    return fence;
}

} // namespace

h264_hw_decoder_nvidia::h264_hw_decoder_nvidia(const h264_hw_decoder_params& params)
    : params_(params), picture_decoder_(std::make_unique<h264_record_decoder>()),
      record_(std::make_unique<h264_frame_record>())
{
    float_target_ = gl::gl_context::get_current_context() != nullptr && gl::gl_context::is_deep_color_usable();
    running_.store(true);
    thread_ = std::thread([this] { execute_decoding_thread(); });
}

h264_hw_decoder_nvidia::~h264_hw_decoder_nvidia()
{
    running_.store(false);
    request_semaphore_.release();
    done_semaphore_.release();
    if (thread_.joinable())
        thread_.join();
    destroy_hw_decoder();
    converter_.reset();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (gl::gl_context::get_current_context()) {
        delete_fence(request_fence_);
        delete_fence(ready_fence_);
    }
}

bool h264_hw_decoder_nvidia::matches(const h264_hw_decoder_params& params) const
{
    return params == params_;
}

void h264_hw_decoder_nvidia::reset_request()
{
    // The worker decodes under the mutex, so once it is held no decode reads
    // the old stream any more; forgetting the stream keeps the prefetch still
    // queued from touching it after its owner closed it.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    requested_position_ = -1;
    requested_stream_ = nullptr;
}

std::int64_t h264_hw_decoder_nvidia::get_requested_position() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return requested_position_;
}

std::uint64_t h264_hw_decoder_nvidia::get_memory_size() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::uint64_t bytes = memory_estimate_;
    for (const frame_slot& slot : slots_)
        bytes += slot.cuda_tex.memory_size() + slot.alpha_tex.memory_size() + slot.rgb_tex.memory_size();
    return bytes;
}

h264_hw_decoder_nvidia::frame_slot::~frame_slot()
{
    resource.reset();
    rgb_tex.reset();
    alpha_tex.reset();
    cuda_tex.reset();
}

void h264_hw_decoder_nvidia::log_rate_limited(int kind, const std::string& text)
{
    std::lock_guard<std::mutex> lock(log_mutex_);
    const auto now = std::chrono::steady_clock::now();
    auto& last = last_logged_[static_cast<std::size_t>(kind)];
    if (last.time_since_epoch().count() != 0 && now - last < std::chrono::seconds(60))
        return;
    last = now;
    log_error() << text << repeated_note;
}

bool h264_hw_decoder_nvidia::wait_for_worker()
{
    // Every request is answered once; answers owed from a wait that gave up
    // are collected first so that the next answer is this request's.
    while (owed_answers_ > 0) {
        if (!done_semaphore_.try_acquire_for(wait_timeout_)) {
            log_rate_limited(log_wait, "h264_hw_decoder_nvidia::get_texture : the decoding thread did not answer within " +
                                           std::to_string(wait_timeout_.count()) + " ms");
            return false;
        }
        --owed_answers_;
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (ready_fence_) {
        glWaitSync(static_cast<GLsync>(ready_fence_), 0, GL_TIMEOUT_IGNORED);
        delete_fence(ready_fence_);
    }
    return true;
}

bool h264_hw_decoder_nvidia::get_texture(gl::texture& texture, system::ifile_stream_base* stream,
                                         std::int64_t position, std::int64_t next_position)
{
    profile_scope section("h264_hw_decoder::get_texture");
    if (worker_failed_.load() || !running_.load())
        return false;
    std::int64_t requested = -1;
    bool initialised = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        requested = requested_position_;
        initialised = initialised_;
    }
    bool request = true;
    if (initialised) {
        if (position == requested) {
            request = false; // the worker has it as its prefetch
        } else if (!wait_for_worker()) {
            return false;
        }
    } else if (!init_hw_decoder()) {
        return false;
    }
    if (request) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        requested_position_ = position;
        requested_stream_ = stream;
        request_semaphore_.release();
        ++owed_answers_;
    }
    if (!wait_for_worker())
        return false;

    bool ready = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        ready = frame_ready_;
        frame_slot& slot = slots_[static_cast<std::size_t>(current_slot_)];
        if (ready && slot.rgb_tex.is_valid()) {
            if (!converter_)
                converter_ = std::make_unique<yuv_hw_converter>();
            converter_->copy_tex(texture, slot.rgb_tex);
            texture.set_flipped(false);
        }
        current_slot_ = 1 - current_slot_;
        requested_position_ = next_position;
        requested_stream_ = stream;
        KESA_ASSERT(request_fence_ == nullptr, "fence_id_ == 0");
        delete_fence(request_fence_);
        request_fence_ = insert_fence();
    }
    request_semaphore_.release();
    ++owed_answers_;
    return ready;
}

void h264_hw_decoder_nvidia::execute_decoding_thread()
{
    pthread_setname_np(pthread_self(), "h264_hw_decoder");
    if (!running_.load())
        return;
    std::unique_ptr<gl::gl_context> context = gl::gl_context::create_shared(gl::rgba8);
    if (!context || !context->make_current()) {
        log_error() << "h264_hw_decoder_nvidia::execute_decoding_thread : no GL context for the decoding thread";
        context.reset();
        worker_failed_.store(true);
    }
    while (running_.load()) {
        request_semaphore_.acquire();
        if (context) {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            if (request_fence_) {
                glWaitSync(static_cast<GLsync>(request_fence_), 0, GL_TIMEOUT_IGNORED);
                delete_fence(request_fence_);
            }
        }
        if (!running_.load())
            break;
        if (context) {
            bool decoded = false;
            frame_slot* slot = nullptr;
            {
                std::lock_guard<std::recursive_mutex> lock(mutex_);
                slot = &slots_[static_cast<std::size_t>(current_slot_)];
                if (requested_stream_) {
                    if (requested_position_ == -1)
                        log_rate_limited(log_invalid_position,
                                         "h264_hw_decoder_nvidia::execute_decoding_thread : invalid stream position");
                    else
                        decode_h264_tex(*slot, *requested_stream_, requested_position_);
                }
                decoded = slot->decoded;
            }
            // A slot that never held a picture has nothing to show: the frame
            // stays not ready rather than delivering an empty texture.
            if (decoded) {
                convert_to_rgb(*slot);
                std::lock_guard<std::recursive_mutex> lock(mutex_);
                frame_ready_ = true;
            }
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            KESA_ASSERT(ready_fence_ == nullptr, "fence_id_ == 0");
            delete_fence(ready_fence_);
            ready_fence_ = insert_fence();
        }
        done_semaphore_.release();
    }
    done_semaphore_.release();
    if (context) {
        // The pass's framebuffer and program belong to this context.
        program_.reset();
        framebuffer_.reset();
        glFinish();
        context->release_current();
        context.reset();
    }
}

bool h264_hw_decoder_nvidia::init_hw_decoder()
{
    profile_scope section("init_hw_decoder ");
    destroy_hw_decoder();
    if (!KESA_ASSERT(gl::gl_context::get_current_context() != nullptr,
                     "::kesa::gl::gl_context::get_current_context()"))
        return false;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::int32_t cw = params_.coded_width;
    const std::int32_t ch = params_.coded_height;
    if (cw <= 0 || ch <= 0 || cw > 16384 || ch > 16384 || params_.width <= 0 || params_.height <= 0 ||
        params_.width > cw || params_.height > ch) {
        log_error() << "h264_hw_decoder_nvidia::init_hw_decoder : picture size " << params_.width << " x "
                    << params_.height << " in a coded surface of " << cw << " x " << ch << " refused";
        return false;
    }
    for (frame_slot& slot : slots_) {
        slot.cuda_tex.ensure_size(cw, ch * 3 / 2, GL_R8);
        KESA_ASSERT(slot.cuda_tex.is_valid(), "data.cuda_tex.is_valid()");
        slot.decoded = false;
    }
    std::string error;
    initialised_ = picture_decoder_->open(error);
    if (!initialised_) {
        log_error() << "h264_hw_decoder_nvidia::init_hw_decoder : " << error;
        memory_estimate_ = 0;
        return false;
    }
    memory_estimate_ = static_cast<std::uint64_t>(cw) * static_cast<std::uint64_t>(ch) * 30;
    return true;
}

void h264_hw_decoder_nvidia::destroy_hw_decoder()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!initialised_)
        return;
    KESA_ASSERT(gl::gl_context::get_current_context() != nullptr);
    for (frame_slot& slot : slots_)
        slot.resource.reset();
    picture_decoder_->close();
    initialised_ = false;
    frame_ready_ = false;
    memory_estimate_ = 0;
}

int h264_hw_decoder_nvidia::decode_stream(system::ifile_stream_base& stream, std::int64_t position,
                                          std::string& error)
{
    profile_scope section("h264_hw::decode_stream ");
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!initialised_ || !picture_decoder_->is_open()) {
        error = "no picture decoder";
        return result_invalid_device;
    }
    {
        profile_scope read("- IO read");
        error = read_h264_frame_record(stream, position, params_.has_alpha, *record_);
    }
    if (!error.empty())
        return result_decode_failed;
    error = picture_decoder_->decode(*record_, params_.coded_width, params_.coded_height,
                                     config_singleton::get_toggle(menu_cs_cuvid_async_decode), nv12_);
    return error.empty() ? 0 : result_decode_failed;
}

int h264_hw_decoder_nvidia::decode_h264_tex(frame_slot& slot, system::ifile_stream_base& stream, std::int64_t position)
{
    profile_scope section("decode_h264_tex");
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string error;
    int result = 0;
    {
        profile_scope decode("- decode stream");
        result = decode_stream(stream, position, error);
    }
    if (result != 0) {
        log_rate_limited(log_decode_stream, "H264_decoder::decode_h264_tex::decode_stream error : " + error);
        return result;
    }
    {
        profile_scope copy("- tex copy");
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        slot.cuda_tex.put_data(params_.coded_width, params_.coded_height * 3 / 2, nv12_.data(), GL_RED, GL_R8,
                               GL_UNSIGNED_BYTE, false);
        slot.decoded = true;
    }
    if (params_.has_alpha && record_->alpha_width > 0 && record_->alpha_height > 0) {
        profile_scope alpha("- alpha tex upload");
        slot.alpha_tex.put_data(record_->alpha_width, record_->alpha_height, record_->alpha.data(), GL_RED, GL_R8,
                                GL_UNSIGNED_BYTE, false);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return 0;
}

void h264_hw_decoder_nvidia::convert_to_rgb(frame_slot& slot)
{
    if (!program_) {
        program_ = std::make_unique<gl::fragment_program>();
        program_->load_program(h264_conversion_program_name, "shader_alpha_fp");
    }
    if (!framebuffer_)
        framebuffer_ = std::make_unique<gl::framebuffer>();
    if (!program_->is_valid())
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::int32_t w = params_.width;
    const std::int32_t h = params_.height;
    const GLenum format = float_target_ ? GL_RGBA16F : (params_.has_alpha ? GL_RGBA8 : GL_RGB8);
    slot.rgb_tex.ensure_size(w, h, format);
    framebuffer_->bind();
    framebuffer_->attach(slot.rgb_tex);
    framebuffer_->push_viewport(0, 0, w, h);
    GLint blend_src = 0, blend_dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &blend_src);
    glGetIntegerv(GL_BLEND_DST, &blend_dst);
    const bool depth = glIsEnabled(GL_DEPTH_TEST);
    const bool blend = glIsEnabled(GL_BLEND);
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glColor4f(1.f, 1.f, 1.f, 1.f);
    gl::GFX::instance().push_ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);

    slot.cuda_tex.bind();
    slot.cuda_tex.set_parameter(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    slot.cuda_tex.set_parameter(GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    program_->set_texture(0, slot.cuda_tex.gl_id());
    const bool alpha = params_.has_alpha && slot.alpha_tex.is_valid();
    if (alpha)
        program_->set_texture(1, slot.alpha_tex.gl_id());
    program_->set_parameter2(2, static_cast<float>(params_.coded_width), static_cast<float>(params_.coded_height));
    program_->set_parameter2(3, static_cast<float>(w), static_cast<float>(h));
    program_->set_parameter2(4, alpha ? static_cast<float>(slot.alpha_tex.get_width()) : 0.f,
                             alpha ? static_cast<float>(slot.alpha_tex.get_height()) : 0.f);
    program_->enable();
    const auto fw = static_cast<float>(w);
    const auto fh = static_cast<float>(h);
    // The first stored picture line lands at the top.
    glBegin(GL_QUADS);
    glTexCoord2f(0.f, fh), glVertex2f(0.f, 0.f);
    glTexCoord2f(fw, fh), glVertex2f(1.f, 0.f);
    glTexCoord2f(fw, 0.f), glVertex2f(1.f, 1.f);
    glTexCoord2f(0.f, 0.f), glVertex2f(0.f, 1.f);
    glEnd();
    program_->disable();
    slot.cuda_tex.bind();
    slot.cuda_tex.set_parameter(GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    slot.cuda_tex.set_parameter(GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    slot.cuda_tex.unbind();

    gl::pop_matrices();
    glBlendFunc(static_cast<GLenum>(blend_src), static_cast<GLenum>(blend_dst));
    glColor4fv(colour);
    depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    framebuffer_->pop_viewport();
    framebuffer_->unbind();
}

} // namespace kesa::video
