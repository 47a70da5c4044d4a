/*
 * Plays a video clip by decoding its pictures into one RGBA image, and turns its sound into a WAV
 * in memory. Open loads the libav libraries, then Start opens the file, picks the streams and
 * decodes the first picture. After that AdvanceTo moves the picture to a given time, pulling
 * frames through DecodeNext and going back to the start with Rewind when asked for an earlier
 * time. SoundAsWav opens the file a second time, so reading the sound does not move the picture.
 * The libav calls go through pointers that are null until LoadLibav has succeeded, so it must come
 * first on each path.
 */
#include "engine/video/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/core/log.h"

namespace eng {

namespace {

// The libav* libraries (and the hundred libraries they bring) are opened when the first clip is, not at start-up:
// most runs never play one before the title, and loading them costs start-up time and memory. Each function the
// decoder calls is looked up once into a pointer of the same name, which the code below calls unqualified.
// The list keeps its own layout.
// clang-format off
#define KES_AV_FUNCTIONS(X)                                                                                          \
  X(avutil, av_strerror) X(avutil, av_log_set_level) X(avutil, av_frame_alloc) X(avutil, av_frame_free)             \
  X(avutil, av_channel_layout_copy) X(avutil, av_channel_layout_default) X(avutil, av_channel_layout_uninit)        \
  X(avcodec, av_packet_alloc) X(avcodec, av_packet_free) X(avcodec, av_packet_unref) X(avcodec, avcodec_find_decoder) \
  X(avcodec, avcodec_get_name) X(avcodec, avcodec_alloc_context3) X(avcodec, avcodec_free_context)                  \
  X(avcodec, avcodec_parameters_to_context) X(avcodec, avcodec_open2) X(avcodec, avcodec_send_packet)               \
  X(avcodec, avcodec_receive_frame) X(avcodec, avcodec_flush_buffers) X(avformat, avformat_open_input)              \
  X(avformat, avformat_find_stream_info) X(avformat, avformat_close_input) X(avformat, av_find_best_stream)         \
  X(avformat, av_read_frame) X(avformat, av_seek_frame) X(swscale, sws_getCachedContext) X(swscale, sws_freeContext) \
  X(swscale, sws_scale) X(swresample, swr_alloc_set_opts2) X(swresample, swr_init) X(swresample, swr_free)          \
  X(swresample, swr_get_out_samples) X(swresample, swr_convert)
// clang-format on

#define KES_AV_POINTER(lib, fn) decltype(&::fn) fn = nullptr;
// Each pointer hides the global function of the same name inside this namespace, and decltype
// takes its type from the header without linking to it. A newly used libav function must be added
// to the list, or its call binds to the global one and needs the library at link time. Inline
// helpers such as av_q2d come from the headers and need no entry.
KES_AV_FUNCTIONS(KES_AV_POINTER)
#undef KES_AV_POINTER

#define KES_STR2(x) #x
#define KES_STR(x) KES_STR2(x)

// Opens the libraries once; false with the reason when they are not there.
bool LoadLibav(std::string* why) {
  // The outcome is kept for the whole run: a failed load is not tried again, and later callers get
  // the same reason. Threads that arrive during the first call wait in call_once, so reading
  // `failed` afterwards needs no lock.
  static std::once_flag once;
  static std::string failed;
  std::call_once(once, [] {
    // The file names carry the major version of the headers compiled against, because the code
    // reads libav structs directly and their layout may change between majors. KES_STR needs its
    // two steps so that the version macro is expanded before it is made a string.
    struct Lib {
      const char* name;
      const char* file;
      void* handle = nullptr;
    } libs[] = {
        {"avutil", "libavutil.so." KES_STR(LIBAVUTIL_VERSION_MAJOR)},
        {"swresample", "libswresample.so." KES_STR(LIBSWRESAMPLE_VERSION_MAJOR)},
        {"swscale", "libswscale.so." KES_STR(LIBSWSCALE_VERSION_MAJOR)},
        {"avcodec", "libavcodec.so." KES_STR(LIBAVCODEC_VERSION_MAJOR)},
        {"avformat", "libavformat.so." KES_STR(LIBAVFORMAT_VERSION_MAJOR)},
    };
    // The order puts dependencies first: avutil, which the others need, and avcodec before
    // avformat. RTLD_NOW makes an unresolved symbol fail here instead of in the middle of
    // playback.
    for (Lib& l : libs) {
      l.handle = dlopen(l.file, RTLD_NOW | RTLD_LOCAL);
      if (!l.handle) {
        // dlerror may return null, so the file name stands in as the reason.
        const char* e = dlerror();
        failed = std::string("the video libraries cannot be loaded (") + (e ? e : l.file) + ")";
        return;
      }
    }
    auto handle = [&](const char* lib) {
      for (Lib& l : libs)
        if (std::strcmp(l.name, lib) == 0) return l.handle;
      return static_cast<void*>(nullptr);
    };
// Only the first missing function is kept as the reason; the lookups after it still run but do not
// overwrite it.
#define KES_AV_LOOKUP(lib, fn)                                   \
  fn = reinterpret_cast<decltype(fn)>(dlsym(handle(#lib), #fn)); \
  if (!fn && failed.empty()) failed = "the video libraries have no " #fn;
    KES_AV_FUNCTIONS(KES_AV_LOOKUP)
#undef KES_AV_LOOKUP
    // FFmpeg would write its own lines to standard error; the decoder reports in the log instead, once.
    if (failed.empty()) av_log_set_level(AV_LOG_QUIET);
  });
  if (!failed.empty() && why) *why = failed;
  return failed.empty();
}

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// The libav free functions take the address of a pointer and null it, so each deleter passes its
// own by-value copy. unique_ptr does not call a deleter for null, so an empty holder is harmless
// even when the libraries, and so these function pointers, were not loaded.
struct FormatCloser {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrCloser {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;

// Here `why` must not be null, unlike in LoadLibav. When opening fails libav has already freed the
// context, so `out` is set only after success; from then on the caller's holder closes it, also
// when the stream information cannot be read.
bool OpenFormat(const std::string& path, FormatPtr& out, std::string* why) {
  AVFormatContext* raw = nullptr;
  int r = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  if (r < 0) {
    *why = AvError(r);
    return false;
  }
  out.reset(raw);
  r = avformat_find_stream_info(raw, nullptr);
  if (r < 0) {
    *why = "no stream information (" + AvError(r) + ")";
    return false;
  }
  return true;
}

bool OpenCodec(AVStream* st, CodecPtr& out, std::string* why) {
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) {
    *why = std::string("no decoder for ") + avcodec_get_name(st->codecpar->codec_id);
    return false;
  }
  out.reset(avcodec_alloc_context3(codec));
  if (!out) {
    *why = "out of memory";
    return false;
  }
  int r = avcodec_parameters_to_context(out.get(), st->codecpar);
  if (r >= 0) {
    // Slices only: frame threads would hold pictures back and use a core per thread for a small clip.
    out->thread_count = 0;
    // A thread count of 0 lets libavcodec choose the number. Both settings must be in place before
    // avcodec_open2, which sets up the threads.
    out->thread_type = FF_THREAD_SLICE;
    r = avcodec_open2(out.get(), codec, nullptr);
  }
  if (r < 0) {
    *why = "cannot open the " + std::string(codec->name) + " decoder (" + AvError(r) + ")";
    return false;
  }
  return true;
}

// Writes the low `bytes` bytes of v, lowest first: 44100 (0xAC44) in 4 bytes gives 44 AC 00 00.
void PutLe(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// What one open clip holds. `current` is the picture being shown and `pending` the next one
// decoded, perhaps not due yet. Build it only after LoadLibav, since the member initialisers call
// libav; they may yield null, which Start checks. Members are destroyed in reverse order, so the
// codec goes before the container.
struct VideoDecoder::Av {
  FormatPtr fmt;
  CodecPtr codec;
  PacketPtr packet{av_packet_alloc()};
  FramePtr current{av_frame_alloc()}, pending{av_frame_alloc()};
  // True while `pending` holds a decoded picture that has not been shown; it must be cleared after
  // a seek or the old picture would appear.
  bool pendingValid = false;
  SwsContext* sws = nullptr;
  std::vector<uint8_t> rgb;  // the converter's padded output
  ~Av() {
    if (sws) sws_freeContext(sws);
  }
};

// Returns null on failure, with the reason in `error` if one is given; a half-started decoder is
// freed on the way out.
std::unique_ptr<VideoDecoder> VideoDecoder::Open(const std::string& path, std::string* error) {
  std::string why;
  if (!LoadLibav(&why)) {
    if (error) *error = "cannot play the video " + path + ": " + why;
    return nullptr;
  }
  std::unique_ptr<VideoDecoder> d(new VideoDecoder());
  d->_path = path;
  if (!d->Start(&why)) {
    if (error) *error = "cannot play the video " + path + ": " + why;
    return nullptr;
  }
  return d;
}

// Looks only at the container and opens no decoder, so a file that passes here can still fail in
// Open. A duration of 0 with a true result means that the length is unknown.
bool VideoDecoder::Probe(const std::string& path, double* duration, std::string* error) {
  FormatPtr fmt;
  std::string why;
  int stream = -1;
  // If either step fails, `stream` stays -1 and `why` already has that step's reason.
  if (LoadLibav(&why) && OpenFormat(path, fmt, &why)) {
    stream = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) why = "it holds no pictures";
  }
  if (stream < 0) {
    if (error) *error = "cannot play the video " + path + ": " + why;
    return false;
  }
  AVStream* st = fmt->streams[stream];
  double d = 0;
  // The stream counts in its own time base and the container in AV_TIME_BASE units: 450000 at
  // 1/90000 and 5000000 microseconds are both 5 s.
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) d = st->duration * av_q2d(st->time_base);
  else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) d = fmt->duration / double(AV_TIME_BASE);
  if (duration) *duration = d;
  return true;
}

VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::Start(std::string* why) {
  _av = std::make_unique<Av>();
  if (!_av->packet || !_av->current || !_av->pending) {
    *why = "out of memory";
    return false;
  }
  if (!OpenFormat(_path, _av->fmt, why)) return false;
  AVFormatContext* fmt = _av->fmt.get();
  _videoStream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (_videoStream < 0) {
    *why = "it holds no pictures";
    return false;
  }
  // Passing the video stream makes libav prefer sound that belongs with it. A clip without sound
  // is still valid, so the various negative error codes all become -1.
  _audioStream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, _videoStream, nullptr, 0);
  if (_audioStream < 0) _audioStream = -1;
  AVStream* st = fmt->streams[_videoStream];
  if (!OpenCodec(st, _av->codec, why)) return false;
  _w = _av->codec->width;
  _h = _av->codec->height;
  // The limit also bounds the memory: 8192 x 8192 pixels at 4 bytes are 256 MiB.
  if (_w <= 0 || _h <= 0 || _w > 8192 || _h > 8192) {
    *why = "its picture size " + std::to_string(_w) + " x " + std::to_string(_h) + " is not usable";
    return false;
  }
  _timeBase = av_q2d(st->time_base);
  // Subtracted from each stamp so that clip time begins at 0, even if the file's stamps begin at,
  // say, 10 s.
  _startPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
  _fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) _duration = st->duration * _timeBase;
  else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) _duration = fmt->duration / double(AV_TIME_BASE);
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    if (static_cast<int>(i) != _videoStream && static_cast<int>(i) != _audioStream)
      fmt->streams[i]->discard = AVDISCARD_ALL;
  if (_audioStream >= 0) fmt->streams[_audioStream]->discard = AVDISCARD_ALL;  // sound is read apart

  _image = std::make_shared<ImageData>();
  _image->w = _w;
  _image->h = _h;
  _image->id = ImageData::NewImageId();
  _image->rgba.assign(static_cast<size_t>(_w) * _h * 4, 0);
  // Opaque black until the first picture is written.
  for (size_t i = 3; i < _image->rgba.size(); i += 4) _image->rgba[i] = 255;
  _sprite.image = _image;
  _sprite.region = {0, 0, float(_w), float(_h)};
  _sprite.name = "video";

  // AdvanceTo also returns true when the stream ends without giving a picture, hence the check of
  // _decoded.
  if (!AdvanceTo(0) || _decoded == 0) {
    *why = "its first picture cannot be decoded";
    return false;
  }
  // Last resort when neither stream nor container states a length: 150 frames at 30 per second
  // give 5 s. It stays 0 if the frame count is unknown too.
  if (_duration <= 0 && _fps > 0) _duration = st->nb_frames / _fps;
  return true;
}

// Goes to the key frame at or before the start. The codec must be flushed, or it would mix frames
// from before the seek into the new ones. _frameTime = -1 makes AdvanceTo accept the next picture
// whatever its stamp.
bool VideoDecoder::Rewind() {
  int r = av_seek_frame(_av->fmt.get(), _videoStream, _startPts, AVSEEK_FLAG_BACKWARD);
  if (r < 0) return false;
  avcodec_flush_buffers(_av->codec.get());
  _av->pendingValid = false;
  _ended = _drained = false;
  _frameTime = -1;
  return true;
}

// Fills `pending` with the next picture, feeding packets until the decoder gives one. False with
// *failed untouched is the normal end; false with *failed set is an error.
bool VideoDecoder::DecodeNext(bool* failed) {
  AVCodecContext* c = _av->codec.get();
  for (;;) {
    int r = avcodec_receive_frame(c, _av->pending.get());
    if (r == 0) return true;
    if (r == AVERROR_EOF) return false;
    if (r != AVERROR(EAGAIN)) {
      *failed = true;
      return false;
    }
    // Once the end has been signalled there is nothing left to feed, so asking for more input
    // means the end.
    if (_drained) return false;
    r = av_read_frame(_av->fmt.get(), _av->packet.get());
    if (r < 0) {
      // End of the file (or a read error, which ends it the same way): let the decoder give what it holds.
      avcodec_send_packet(c, nullptr);
      _drained = true;
      continue;
    }
    if (_av->packet->stream_index == _videoStream) {
      int s = avcodec_send_packet(c, _av->packet.get());
      av_packet_unref(_av->packet.get());
      // A packet with invalid data is skipped and decoding goes on with the next; other errors
      // stop the clip.
      if (s < 0 && s != AVERROR(EAGAIN) && s != AVERROR_INVALIDDATA) {
        *failed = true;
        return false;
      }
    } else {
      av_packet_unref(_av->packet.get());
    }
  }
}

// Shows the latest picture due at `seconds`. With stamps 0, 0.04 and 0.08, a call with 0.05 shows
// 0.04 and leaves 0.08 in `pending` for a later call. Pictures passed over are decoded but not
// converted. At the end of the clip the last picture stays and the result is still true.
bool VideoDecoder::AdvanceTo(double seconds) {
  if (!_av) return false;
  // An earlier time means decoding again from the start up to it. The small tolerance keeps
  // rounding from causing that.
  if (_decoded > 0 && seconds + 1e-6 < _frameTime) {
    if (!Rewind()) {
      if (!_reportedError) LogError("[video] cannot go back in " + _path);
      _reportedError = true;
      return false;
    }
  }
  bool failed = false, fresh = false;
  while (!_ended) {
    if (!_av->pendingValid) {
      if (!DecodeNext(&failed)) {
        _ended = !failed;
        break;
      }
      _av->pendingValid = true;
    }
    AVFrame* p = _av->pending.get();
    int64_t pts = p->best_effort_timestamp != AV_NOPTS_VALUE ? p->best_effort_timestamp : p->pts;
    double t = pts != AV_NOPTS_VALUE ? (pts - _startPts) * _timeBase
                                     : (_frameTime < 0 ? 0 : _frameTime + 1 / (_fps > 0 ? _fps : 30));
    // The first picture shows from time 0 even when its stamp is a little later.
    if (_frameTime >= 0 && t > seconds + 1e-6) break;
    // Swapping reuses both frames: the old `current` becomes the buffer for the next decode, which
    // releases its contents first.
    std::swap(_av->current, _av->pending);
    _av->pendingValid = false;
    _frameTime = std::max(0.0, t);
    ++_decoded;
    fresh = true;
  }
  if (failed) {
    if (!_reportedError) LogError("[video] " + _path + " is damaged; it stops at " + std::to_string(_frameTime) + " s");
    _reportedError = true;
    _ended = true;
  }
  // Runs after an error too, so the last good picture found in this call is still shown.
  if (fresh) {
    AVFrame* f = _av->current.get();
    if (f->width != _w || f->height != _h) {
      if (!_reportedError) LogError("[video] " + _path + " changes its picture size; it stops here");
      _reportedError = true;
      _ended = true;
      return false;
    }
    _av->sws = sws_getCachedContext(_av->sws, _w, _h, static_cast<AVPixelFormat>(f->format), _w, _h, AV_PIX_FMT_RGBA,
                                    SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!_av->sws) {
      if (!_reportedError) LogError("[video] " + _path + ": its pixel format cannot be converted");
      _reportedError = true;
      _ended = true;
      return false;
    }
    // The converter's vector code writes past the end of a row, so it fills a padded buffer first.
    int stride = (_w * 4 + 63) & ~63;
    // Rows are padded to a multiple of 64 bytes: a width of 100 needs 400 and gets 448. The extra
    // 64 bytes cover the overrun of the last row.
    if (_av->rgb.size() < static_cast<size_t>(stride) * _h + 64) _av->rgb.resize(static_cast<size_t>(stride) * _h + 64);
    uint8_t* dst[4] = {_av->rgb.data(), nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    sws_scale(_av->sws, f->data, f->linesize, 0, _h, dst, strides);
    // The image's rows are packed without padding, so they are copied one by one.
    for (int y = 0; y < _h; ++y)
      std::memcpy(_image->rgba.data() + static_cast<size_t>(y) * _w * 4,
                  _av->rgb.data() + static_cast<size_t>(y) * stride, static_cast<size_t>(_w) * 4);
    ++_image->version;
  }
  return !failed;
}

// Decodes the whole sound track at once to 16-bit stereo at 44100 Hz. The result is empty both for
// a clip without sound and after a failure, but only the failure is logged.
std::vector<uint8_t> VideoDecoder::SoundAsWav() const {
  std::vector<uint8_t> wav;
  if (_audioStream < 0) return wav;
  FormatPtr fmt;
  CodecPtr codec;
  std::string why;
  auto fail = [&](const std::string& reason) {
    LogError("[video] the sound of " + _path + " cannot be decoded: " + reason);
    return std::vector<uint8_t>{};
  };
  if (!OpenFormat(_path, fmt, &why)) return fail(why);
  // The file is opened anew and may have changed since Start chose the stream index.
  if (_audioStream >= static_cast<int>(fmt->nb_streams)) return fail("its sound track is gone");
  AVStream* st = fmt->streams[_audioStream];
  if (!OpenCodec(st, codec, &why)) return fail(why);
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    if (static_cast<int>(i) != _audioStream) fmt->streams[i]->discard = AVDISCARD_ALL;

  constexpr int kRate = 44100;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  AVChannelLayout inLayout{};
  // Some files do not state their channels; stereo is assumed for them.
  if (codec->ch_layout.nb_channels > 0) av_channel_layout_copy(&inLayout, &codec->ch_layout);
  else av_channel_layout_default(&inLayout, 2);
  SwrContext* raw = nullptr;
  int r = swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_S16, kRate, &inLayout, codec->sample_fmt,
                              codec->sample_rate > 0 ? codec->sample_rate : kRate, 0, nullptr);
  av_channel_layout_uninit(&inLayout);
  // Takes ownership before the checks, so a context that fails to initialise is freed as well.
  std::unique_ptr<SwrContext, SwrCloser> swr(raw);
  if (r < 0 || swr_init(raw) < 0) return fail("no resampler for its format");

  std::vector<int16_t> pcm;
  PacketPtr pkt(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  // Grows `pcm` by the most the resampler may return, then trims it to what came: room for 1200
  // sample pairs adds 2400 values, and 1150 received leave 2300. An error adds nothing. A null
  // frame drains the samples held back inside the resampler.
  auto take = [&](AVFrame* f) {
    int room = swr_get_out_samples(raw, f ? f->nb_samples : 0);
    if (room <= 0) return;
    size_t at = pcm.size();
    pcm.resize(at + static_cast<size_t>(room) * 2);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pcm.data() + at)};
    int got =
        swr_convert(raw, out, room, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr, f ? f->nb_samples : 0);
    pcm.resize(at + static_cast<size_t>(std::max(got, 0)) * 2);
  };
  bool eof = false;
  while (!eof) {
    if (av_read_frame(fmt.get(), pkt.get()) < 0) {
      // The empty packet makes the decoder release its delayed frames, which the receive loop
      // below then collects before the outer loop ends.
      avcodec_send_packet(codec.get(), nullptr);
      eof = true;
    } else {
      if (pkt->stream_index == _audioStream) avcodec_send_packet(codec.get(), pkt.get());
      av_packet_unref(pkt.get());
    }
    while (avcodec_receive_frame(codec.get(), frame.get()) == 0) take(frame.get());
  }
  take(nullptr);
  if (pcm.empty()) return fail("its sound track is empty");

  // One second of sound is 44100 x 2 channels x 2 bytes = 176400 bytes. The RIFF size leaves out
  // its own first 8 bytes, so it is the data plus 36 of the 44 header bytes.
  uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
  wav.reserve(44 + bytes);
  for (char ch : std::string("RIFF")) wav.push_back(ch);
  PutLe(wav, 36 + bytes, 4);
  for (char ch : std::string("WAVEfmt ")) wav.push_back(ch);
  // The format block is 16 bytes long: PCM, 2 channels, sample rate, bytes per second, 4 bytes per
  // sample pair, 16 bits per sample.
  PutLe(wav, 16, 4);
  PutLe(wav, 1, 2);  // PCM
  PutLe(wav, 2, 2);
  PutLe(wav, kRate, 4);
  PutLe(wav, kRate * 4, 4);
  PutLe(wav, 4, 2);
  PutLe(wav, 16, 2);
  for (char ch : std::string("data")) wav.push_back(ch);
  PutLe(wav, bytes, 4);
  size_t at = wav.size();
  wav.resize(at + bytes);
  // The samples are copied as they lie in memory, which is WAV's byte order on a little-endian
  // machine.
  std::memcpy(wav.data() + at, pcm.data(), bytes);
  return wav;
}

}  // namespace eng
