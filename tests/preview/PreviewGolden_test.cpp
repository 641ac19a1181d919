// Golden images of the preview screen, drawn by the app's own headless capture from the
// authored interface, with packages that tvar-pack's code builds: a set on its stand and a set
// on the wall, each at rest, after a turn and after a zoom. Re-baseline with TVAR_REBASELINE=1
// (scripts/rebaseline-goldens Preview).

#include <functional>

#include "engine/Texture.h"
#include "tests/host_render/GoldenImage.h"
#include "tests/preview/PreviewFixture.h"
#include "tests/support/NoFrame.h"

namespace tvar::test {
namespace {

class PreviewGolden : public PreviewTest {
 protected:
  void Check(const std::string& name, const std::string& model, const std::function<void()>& act) {
    OpenLoaded(model);
    View().ButtonHelpClose();
    act();
    Engine().RunFrames(2);
    Texture frame;
    std::string why;
    if (!session_->CaptureFrame(frame, &why)) TVAR_NOTHING_TO_DRAW("no frame to compare: " << why);
    EXPECT_TRUE(testing::MatchesGolden(frame, name, {}, TVAR_PREVIEW_GOLDEN_DIR));
  }
  // A one-finger drag of `delta` pixels in one frame, as the tracker hands it on.
  void Turn(Vec2 delta) { View().ActionOne(*Pointer(0, {540, 1500}, delta)); }
  // Two fingers spreading from 300 to 300 + `by` pixels apart.
  void Spread(float by) {
    for (float d : {300.0f, 300 + by}) {
      csUIMultiMove::PointerList list{Pointer(0, {400, 1500}), Pointer(1, {400 + d, 1500})};
      View().ActionTwo(&list);
    }
  }
};

TEST_F(PreviewGolden, StandAtRest) {
  Check("preview_stand_rest", "A9", [] {});
}
TEST_F(PreviewGolden, StandTurned) {
  Check("preview_stand_turned", "A9", [this] { Turn({160, -60}); });
}
TEST_F(PreviewGolden, StandZoomed) {
  Check("preview_stand_zoomed", "A9", [this] { Spread(350); });
}
TEST_F(PreviewGolden, WallAtRest) {
  Check("preview_wall_rest", "QH", [] {});
}
TEST_F(PreviewGolden, WallTurned) {
  Check("preview_wall_turned", "QH", [this] { Turn({-160, 80}); });
}
TEST_F(PreviewGolden, WallZoomed) {
  Check("preview_wall_zoomed", "QH", [this] {
    Spread(350);
    Turn({120, 90});  // zoomed in, one finger pans
  });
}

}  // namespace
}  // namespace tvar::test
