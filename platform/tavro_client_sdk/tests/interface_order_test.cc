// The SDK interfaces keep the framework's virtual-table order: a member
// function pointer to a virtual function holds its table offset plus one
// (Itanium C++ ABI), so each operation's position can be read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/tavro_client_sdk/tavro_client_engine.h"

namespace tavro {
namespace {

// Reads a virtual function's table position out of its member function pointer. The pointer is two
// words, and the first holds the function's byte offset into the table plus one, so an odd first
// word marks a virtual function. For slot 2 on a 64-bit build, that word is 2 * 8 + 1 = 17, and
// (17 - 1) / 8 gives back 2.
template <class Method>
std::ptrdiff_t slotOf(Method method) {
  // Guards the two-word layout that the copy below relies on, so a build with another
  // pointer-to-member size fails to compile instead of reading the wrong bytes.
  static_assert(sizeof(Method) == 2 * sizeof(std::ptrdiff_t));
  std::ptrdiff_t words[2];
  // The words are copied out because a member function pointer cannot be cast to integers.
  std::memcpy(words, &method, sizeof words);
  // An even first word means the pointer names a non-virtual function, so the position returned is
  // meaningless and the expectation reports it.
  EXPECT_EQ(words[0] & 1, 1) << "not a virtual function";
  return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// Positions 0 and 1 hold the virtual destructor pair, so the first operation sits at 2. The
// numbers run without a gap to 43, so inserting, removing or reordering any declaration moves
// every later expectation.
TEST(TavroInterfaceOrder, EngineOperationsSitAtTheirPositions) {
  using E = TavroClientEngine;
  EXPECT_EQ(slotOf(&E::connect), 2);
  EXPECT_EQ(slotOf(&E::disconnect), 3);
  EXPECT_EQ(slotOf(&E::startAudioCapture), 4);
  EXPECT_EQ(slotOf(&E::stopAudioCapture), 5);
  EXPECT_EQ(slotOf(&E::muteAudioCapture), 6);
  EXPECT_EQ(slotOf(&E::startAudioPlayer), 7);
  EXPECT_EQ(slotOf(&E::stopAudioPlayer), 8);
  EXPECT_EQ(slotOf(&E::pauseAudioPlayer), 9);
  EXPECT_EQ(slotOf(&E::resumeAudioPlayer), 10);
  EXPECT_EQ(slotOf(&E::interruptAudioPlayer), 11);
  EXPECT_EQ(slotOf(&E::setAudioEncoderConfig), 12);
  EXPECT_EQ(slotOf(&E::setAudioDecoderConfig), 13);
  EXPECT_EQ(slotOf(&E::startAudioFile), 14);
  EXPECT_EQ(slotOf(&E::stopAudioFile), 15);
  EXPECT_EQ(slotOf(&E::pauseAudioFile), 16);
  EXPECT_EQ(slotOf(&E::resumeAudioFile), 17);
  EXPECT_EQ(slotOf(&E::getAudioFileDuration), 18);
  EXPECT_EQ(slotOf(&E::getAudioFileCurrentPosition), 19);
  EXPECT_EQ(slotOf(&E::setAudioFilePositionMillis), 20);
  EXPECT_EQ(slotOf(&E::setAudioFileVolume), 21);
  EXPECT_EQ(slotOf(&E::getAudioFileVolume), 22);
  EXPECT_EQ(slotOf(&E::addAudioExternalStream), 23);
  EXPECT_EQ(slotOf(&E::pushAudioExternalStreamData), 24);
  EXPECT_EQ(slotOf(&E::setAudioExternalStreamVolume), 25);
  EXPECT_EQ(slotOf(&E::getAudioExternalStreamVolume), 26);
  EXPECT_EQ(slotOf(&E::clearAudioExternalStreamBuffer), 27);
  EXPECT_EQ(slotOf(&E::removeAudioExternalStream), 28);
  EXPECT_EQ(slotOf(&E::setAudioFrameObserver), 29);
  EXPECT_EQ(slotOf(&E::enableAudioFrameObserver), 30);
  EXPECT_EQ(slotOf(&E::enableLocalAudioVolumeIndication), 31);
  EXPECT_EQ(slotOf(&E::startVideoCapture), 32);
  EXPECT_EQ(slotOf(&E::stopVideoCapture), 33);
  // The two reserved operations take positions 34 and 35, which keeps setVideoEncoderConfig and
  // everything after it at 36 onward.
  EXPECT_EQ(slotOf(&E::reservedOperation34), 34);
  EXPECT_EQ(slotOf(&E::reservedOperation35), 35);
  EXPECT_EQ(slotOf(&E::setVideoEncoderConfig), 36);
  EXPECT_EQ(slotOf(&E::setVideoDecoderConfig), 37);
  EXPECT_EQ(slotOf(&E::pushExternalVideoCapturedFrame), 38);
  EXPECT_EQ(slotOf(&E::pushExternalVideoEncodedFrame), 39);
  EXPECT_EQ(slotOf(&E::enableSendMediaStream), 40);
  EXPECT_EQ(slotOf(&E::setVideoFrameObserver), 41);
  EXPECT_EQ(slotOf(&E::enableVideoFrameObserver), 42);
  EXPECT_EQ(slotOf(&E::sendDataMsg), 43);
}

// The listener has the same layout: after the destructor pair, its ten callbacks fill positions 2
// through 11 in declaration order.
TEST(TavroInterfaceOrder, ListenerCallbacksFollowTheDestructorPair) {
  using L = TavroEngineEventListener;
  EXPECT_EQ(slotOf(&L::onError), 2);
  EXPECT_EQ(slotOf(&L::onWarning), 3);
  EXPECT_EQ(slotOf(&L::onConnectionStatusChange), 4);
  EXPECT_EQ(slotOf(&L::onStats), 5);
  EXPECT_EQ(slotOf(&L::onAudioDeviceStateChanged), 6);
  EXPECT_EQ(slotOf(&L::onAudioDeviceRouteChanged), 7);
  EXPECT_EQ(slotOf(&L::onAudioFileState), 8);
  EXPECT_EQ(slotOf(&L::onLocalAudioVolumeIndication), 9);
  EXPECT_EQ(slotOf(&L::onVideoDeviceStateChanged), 10);
  EXPECT_EQ(slotOf(&L::onDataMsg), 11);
}

// Each observer interface has its own table, so the video observer counts from 2 again rather than
// continuing after the audio observer.
TEST(TavroInterfaceOrder, ObserverCallbacksFollowTheDestructorPair) {
  EXPECT_EQ(slotOf(&TavroAudioFrameObserver::onCapturedAudioFrame), 2);
  EXPECT_EQ(slotOf(&TavroAudioFrameObserver::onProcessCapturedAudioFrame), 3);
  EXPECT_EQ(slotOf(&TavroAudioFrameObserver::onPublishAudioFrame), 4);
  EXPECT_EQ(slotOf(&TavroAudioFrameObserver::onPlaybackAudioFrame), 5);
  EXPECT_EQ(slotOf(&TavroVideoFrameObserver::onCapturedVideoFrame), 2);
  EXPECT_EQ(slotOf(&TavroVideoFrameObserver::onPreEncodeVideoFrame), 3);
  EXPECT_EQ(slotOf(&TavroVideoFrameObserver::onRemoteVideoFrame), 4);
}

}  // namespace
}  // namespace tavro
