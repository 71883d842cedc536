// The owner's host position record, built byte by byte, read into the
// toolkit's position.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pluginhost/host_position.h"

namespace {

// A record of 92 bytes with every field written at its offset by hand.
std::vector<unsigned char> record(int32_t flags) {
  std::vector<unsigned char> r(QOR_HOSTPOS_SIZE, 0xEE);  // bytes not read stay noise
  auto put = [&r](int offset, const void *value, size_t size) { std::memcpy(r.data() + offset, value, size); };
  const double ppq = 17.5, bar = 1.5, tempo = 132.25;
  const int32_t numerator = 7, denominator = 8;
  put(24, &ppq, 8);
  put(32, &numerator, 4);
  put(36, &denominator, 4);
  put(52, &bar, 8);
  put(72, &flags, 4);
  put(84, &tempo, 8);
  return r;
}

TEST(HostPosition, AllFlagsSetGiveEveryField) {
  const auto r = record(2 | 4 | 8 | 16);
  // Offset 1 of a buffer: the doubles are misaligned there as well.
  std::vector<unsigned char> shifted(r.size() + 1);
  std::memcpy(shifted.data() + 1, r.data(), r.size());
  const auto info = hostposition_read(shifted.data() + 1);
  EXPECT_EQ(*info.getBpm(), 132.25);
  EXPECT_EQ(info.getTimeSignature()->numerator, 7);
  EXPECT_EQ(info.getTimeSignature()->denominator, 8);
  EXPECT_EQ(*info.getPpqPosition(), 17.5);
  EXPECT_EQ(*info.getPpqPositionOfLastBarStart(), 16.0);
  EXPECT_TRUE(info.getIsPlaying());
  EXPECT_FALSE(info.getIsRecording());
  EXPECT_EQ(*info.getTimeInSeconds(), 0.0);
  EXPECT_EQ(*info.getEditOriginTime(), 0.0);
  EXPECT_EQ(info.getFrameRate()->getBaseRate(), 0);  // unknown
}

TEST(HostPosition, NoFlagsLeaveTempoSignatureAndPositionUnset) {
  const auto info = hostposition_read(record(0).data());
  EXPECT_FALSE(info.getBpm().hasValue());
  EXPECT_FALSE(info.getTimeSignature().hasValue());
  EXPECT_FALSE(info.getPpqPosition().hasValue());
  EXPECT_FALSE(info.getPpqPositionOfLastBarStart().hasValue());
  EXPECT_FALSE(info.getIsPlaying());
  EXPECT_FALSE(info.getIsRecording());
  EXPECT_EQ(*info.getTimeInSeconds(), 0.0);
  EXPECT_TRUE(info.getFrameRate().hasValue());
}

TEST(HostPosition, BitOneAloneIsNotRead) {
  const auto info = hostposition_read(record(1).data());
  EXPECT_FALSE(info.getPpqPosition().hasValue());
  EXPECT_FALSE(info.getBpm().hasValue());
}

}  // namespace
