#pragma once
// Plays a video file's pictures into an image the renderer draws: the container is read with
// libavformat, the pictures decoded with libavcodec and turned into RGBA with libswscale, on the
// calling thread. The sound track, when there is one, comes out whole as a WAV file in memory
// (libswresample), for the audio device to play beside the pictures.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/renderer.h"

namespace eng {

class VideoDecoder {
public:
  // Opens a clip. None, with `error` set to a line that names the file and the reason, when the file
  // is missing, is not a video or its pictures cannot be decoded (the first one is decoded here).
  static std::unique_ptr<VideoDecoder> Open(const std::string& path, std::string* error);
  // Reads only the container: true with the clip's length when it holds a video stream (nothing decoded).
  static bool Probe(const std::string& path, double* duration, std::string* error);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  int Width() const { return _w; }
  int Height() const { return _h; }
  double Duration() const { return _duration; }  // seconds
  double FrameRate() const { return _fps; }
  const std::string& Path() const { return _path; }

  // Decodes on to the picture due at `seconds` from the clip's start, skipping pictures whose time
  // has passed. Going back starts again from the beginning. False (with a log line, once) when the
  // stream is damaged; the last good picture then stays.
  bool AdvanceTo(double seconds);
  // True once the last picture has been decoded.
  bool Ended() const { return _ended; }
  // Time of the picture in Frame(), seconds.
  double FrameTime() const { return _frameTime; }
  // Pictures decoded so far (the first one included).
  int64_t FramesDecoded() const { return _decoded; }

  // The picture: one image whose pixels change, with `version` raised each time they do.
  const Sprite& Frame() const { return _sprite; }

  // The sound track as a 16-bit stereo 44.1 kHz WAV file; empty when the clip has none or it
  // cannot be decoded (logged).
  std::vector<uint8_t> SoundAsWav() const;
  bool HasSound() const { return _audioStream >= 0; }

private:
  VideoDecoder() = default;
  struct Av;
  bool Start(std::string* error);
  bool Rewind();
  // Decodes the next picture into the frame buffer; false at the end or on an error.
  bool DecodeNext(bool* failed);

  std::unique_ptr<Av> _av;
  std::string _path;
  int _w = 0, _h = 0;
  double _duration = 0, _fps = 0, _timeBase = 0;
  int _videoStream = -1, _audioStream = -1;
  bool _ended = false, _drained = false, _reportedError = false;
  double _frameTime = -1;
  int64_t _decoded = 0;
  int64_t _startPts = 0;
  std::shared_ptr<ImageData> _image;
  Sprite _sprite;
};

}  // namespace eng
