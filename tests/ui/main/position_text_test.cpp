// The position text under the track bar: minutes, seconds and cut hundredths.
#include <QLabel>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "platform/widgets/skin_widgets.h"
#include "ui/practice/PracticeStrip.h"
#include "ui/window_test_support.h"

namespace window_test {
namespace {

// A track bar position and the text it must give. The position is 64 bits wide because the last
// two cases lie beyond the range of a 32-bit int.
struct PositionCase {
  qint64 milliseconds;
  const char* text;
};

class PositionText : public WindowTest, public ::testing::WithParamInterface<PositionCase> {};

// Sets the position directly on the track bar, without a song, and asks for the text. The label
// and the tool tip must agree.
TEST_P(PositionText, FollowsTheTrackBar) {
  // Raised before the position is set, so that even the 30-day case, 2,592,061,234 ms, lies within
  // the bar's range.
  MainForm->TrackBar->setMaximum(4'000'000'000'000);
  MainForm->TrackBar->setPosition(GetParam().milliseconds);
  MainForm->UpdatePositionText();
  EXPECT_EQ(MainForm->L_SongPosition->text(), GetParam().text);
  EXPECT_EQ(MainForm->TrackBar->toolTip(), GetParam().text);
}

// A long song's position still fits its display: its first digit is not cut off.
TEST_F(WindowTest, TheLongestPositionsFitTheirDisplays) {
  // The width is measured in each label's own font against the area inside its frame and margins,
  // which is what the text can really use.
  for (const QLabel* label : {MainForm->L_SongPosition, MainForm->Strip->L_Length, MainForm->Strip->L_TimeLeft})
    for (const char* text : {"10:00.00", "59:59.99", "99:59.99"})
      EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->contentsRect().width()) << text;
}

// Hundredths are cut, not rounded: 999 ms gives 0:00.99. There are no hours, so 3,600,000 ms reads
// 60:00.00, but the minutes start again after 255. For example, 2,147,483,648 ms is 35,791 minutes
// and 23.648 seconds; 35,791 modulo 256 is 207, hence 207:23.64.
INSTANTIATE_TEST_SUITE_P(Table, PositionText,
                         ::testing::Values(PositionCase{0, "0:00.00"}, PositionCase{5, "0:00.00"},
                                           PositionCase{50, "0:00.05"}, PositionCase{999, "0:00.99"},
                                           PositionCase{9'999, "0:09.99"}, PositionCase{10'000, "0:10.00"},
                                           PositionCase{60'000, "1:00.00"}, PositionCase{61'234, "1:01.23"},
                                           PositionCase{754'990, "12:34.99"}, PositionCase{3'599'990, "59:59.99"},
                                           PositionCase{3'600'000, "60:00.00"},
                                           PositionCase{256 * 60'000, "0:00.00"},
                                           PositionCase{257 * 60'000 + 1'500, "1:01.50"},
                                           // Beyond 2^31 ms (24.8 days) the position does not wrap.
                                           PositionCase{2'147'483'648, "207:23.64"},
                                           PositionCase{30LL * 86'400'000 + 61'234, "193:01.23"}));

}  // namespace
}  // namespace window_test
