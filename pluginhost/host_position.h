// The owner's host position record, read at fixed byte offsets in the
// machine's byte order (the doubles at 52 and 84 sit on 4-byte boundaries,
// so every field is copied out rather than read in place).
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <cstring>

enum e_hostposition {
  QOR_HOSTPOS_PPQ = 24,             // double, position in quarter notes
  QOR_HOSTPOS_NUMERATOR = 32,       // int32
  QOR_HOSTPOS_DENOMINATOR = 36,     // int32
  QOR_HOSTPOS_BARPPQ = 52,          // double, quarter notes since the last bar line
  QOR_HOSTPOS_FLAGS = 72,           // int32
  QOR_HOSTPOS_TEMPO = 84,           // double, beats per minute
  QOR_HOSTPOS_SIZE = 92,
  QOR_HOSTPOS_POSITIONVALID = 2,    // flag bits
  QOR_HOSTPOS_TIMESIGVALID = 4,
  QOR_HOSTPOS_TEMPOVALID = 8,
  QOR_HOSTPOS_PLAYING = 16
};

template <typename T>
T hostposition_field(const void *record, int offset) {
  T value;
  std::memcpy(&value, (const char *)record + offset, sizeof value);
  return value;
}

// The toolkit's position from the record; fields whose flag is clear stay unset.
inline juce::AudioPlayHead::PositionInfo hostposition_read(const void *record) {
  juce::AudioPlayHead::PositionInfo info;
  const int32_t flags = hostposition_field<int32_t>(record, QOR_HOSTPOS_FLAGS);
  if (flags & QOR_HOSTPOS_TEMPOVALID) info.setBpm(hostposition_field<double>(record, QOR_HOSTPOS_TEMPO));
  if (flags & QOR_HOSTPOS_TIMESIGVALID)
    info.setTimeSignature(juce::AudioPlayHead::TimeSignature{hostposition_field<int32_t>(record, QOR_HOSTPOS_NUMERATOR),
                                                             hostposition_field<int32_t>(record, QOR_HOSTPOS_DENOMINATOR)});
  info.setTimeInSeconds(0.0);
  info.setEditOriginTime(0.0);
  if (flags & QOR_HOSTPOS_POSITIONVALID) {
    const double ppq = hostposition_field<double>(record, QOR_HOSTPOS_PPQ);
    info.setPpqPosition(ppq);
    info.setPpqPositionOfLastBarStart(ppq - hostposition_field<double>(record, QOR_HOSTPOS_BARPPQ));
  }
  info.setFrameRate(juce::AudioPlayHead::FrameRate());  // unknown
  info.setIsPlaying((flags & QOR_HOSTPOS_PLAYING) != 0);
  info.setIsRecording(false);
  return info;
}
