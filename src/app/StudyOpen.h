// The frame's part in pairing a study window with a map window (platform/StudyPairing.h).
#pragma once

namespace kv {

class AccessG;
class StudyWindow;

// Frame commands OpenProfile and Open3D: makes the study window a map window asked for with
// `ticket`, as an MDI child at its first place, shown and active (its own timer then moves it
// beside the map). Nothing is made for an unknown or already used ticket, nor when the map
// window went before the command arrived; the result is then null.
StudyWindow* OpenStudyWindow(AccessG& frame, long long ticket);

} // namespace kv
