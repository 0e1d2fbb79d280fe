// Every text of every window shows whole: each label's, button's and check box's text,
// in its own font, fits the rectangle it is drawn in, with the fonts installed. The
// suite runs this at scale factors 1 and 2 (QT_SCALE_FACTOR).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <memory>

#include "app/TL_About.h"
#include "app/TL_Main.h"
#include "app/forms.h"
#include "ui/options/TL_Options.h"
#include "ui/preview/TL_DiracPreview.h"
#include "ui/window_test_support.h"

namespace {

// Room the widget gives its text: a check box's or radio button's indicator and the
// gap after it take the rest of its width.
int textRoom(const QWidget* widget) {
  if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(box);
    const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, box) +
                          box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, box);
    return box->width() - indicator;
  }
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->contentsRect().width() - 2 * label->margin();
  return widget->width();
}

QString textOf(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->textFormat() == Qt::RichText ? QString() : label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  return {};
}

// "name: text (needs N px, has M px)" for every text of `window` that does not fit.
QStringList clippedTexts(QWidget* window) {
  QStringList clipped;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    const QString text = textOf(widget);
    if (text.isEmpty() || text.contains('\n')) continue;
    const QFontMetrics metrics(widget->font());
    const int needs = metrics.horizontalAdvance(text), has = textRoom(widget);
    const bool fitsHeight = metrics.ascent() + metrics.descent() <= widget->height();
    if (needs > has || !fitsHeight)
      clipped << QStringLiteral("%1: \"%2\" (needs %3 x %4 px, has %5 x %6 px)")
                     .arg(widget->objectName(), text)
                     .arg(needs)
                     .arg(metrics.ascent() + metrics.descent())
                     .arg(has)
                     .arg(widget->height());
  }
  return clipped;
}

}  // namespace

TEST(LabelFit, EveryTextOfEveryWindowShowsWhole) {
  window_test::EnsureWindows();
  EXPECT_EQ(clippedTexts(MainForm).join("\n").toStdString(), "");
  EXPECT_EQ(clippedTexts(OptionsForm).join("\n").toStdString(), "");
  EXPECT_EQ(clippedTexts(DiracPreviewForm).join("\n").toStdString(), "");
  auto about = std::make_unique<TAboutForm>(MainForm);
  EXPECT_EQ(clippedTexts(about.get()).join("\n").toStdString(), "");
}

TEST(LabelFit, KeyDisplayShowsEveryKeyWhole) {
  window_test::EnsureWindows();
  QLabel* key = MainForm->L_Transpose;
  const QFontMetrics metrics(key->font());
  for (int n = -12; n <= 12; ++n) {
    key->setText(QString::number(n));
    EXPECT_LE(metrics.horizontalAdvance(key->text()), textRoom(key)) << n;
  }
  key->setText(QStringLiteral("0"));
}

// Texts the display's labels take on later: the detection's progress up to "100%" and
// tempos up to 400 in the tempo label, either engine in the engine label.
TEST(LabelFit, DisplayLabelsShowTheirLongestTextsWhole) {
  window_test::EnsureWindows();
  const std::pair<const QLabel*, QStringList> cases[] = {
      {MainForm->L_Tempo, {"100%", "400"}},
      {MainForm->L_Engine, {"HQ", "LQ"}},
  };
  for (const auto& [label, texts] : cases) {
    const QFontMetrics metrics(label->font());
    for (const QString& text : texts)
      EXPECT_LE(metrics.horizontalAdvance(text), textRoom(label)) << text.toStdString();
  }
}
