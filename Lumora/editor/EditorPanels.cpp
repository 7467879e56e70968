/*
 * Builds and drives the editor's slide-up panels: the backgrounds, effects, sticker, text-adjust,
 * overlay and adjustment panels. addPanelButtons puts a left and a right button on each panel from
 * one table, found by accessibility identifier. buildPanelShortcuts adds a footer row that opens
 * the two panels that have no tool of their own. Each panel is shown or hidden by animating its
 * bottom constraint's constant: zero shows it and an EditorLayout offset hides it. Several buttons
 * also settle the working video or the images: the filter and background buttons adopt or drop a
 * result, and the adjust buttons choose between backUpImg and the current image.
 */
#include "common/HexColor.h"
#include "editor/BackplayViewController.h"
#include "editor/EditorFlags.h"
#include "editor/EditorLayout.h"
#include "foundation/Log.h"
#include "gfx/Font.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Slider.h"
#include "ui/View.h"

#include <iterator>

namespace lumora {

void BackplayViewController::animatePanel(double duration,
                                          const std::function<void()>& animations) {
    // The animation has no delay and eases in; every slide in this file goes through it.
    ui::View::animate(duration, 0, ui::AnimationCurve::EaseIn, animations);
}

void BackplayViewController::setPanelBottomConstraint(ui::LayoutConstraint* constraint,
                                                      double constant) {
    // A panel without its constraint stays where it is; the button's other
    // steps still run.
    if (!constraint)
        return;
    constraint->setConstant(constant);
    // The layout pass runs inside the animation block, so the constraint change is animated rather
    // than applied in one step.
    view()->layoutIfNeeded();
}

void BackplayViewController::slidePanel(ui::LayoutConstraint* constraint, double constant,
                                        double duration) {
    // The constraint pointer is captured as it is now; a null one makes the slide do nothing.
    animatePanel(duration,
                 [this, constraint, constant] { setPanelBottomConstraint(constraint, constant); });
}

void BackplayViewController::addPanelButtons() {
    using Action = void (BackplayViewController::*)(ui::Button*);
    // One row for each panel, with its accessibility identifier and the title and action of its
    // two buttons.
    struct PanelButtons {
        const char* panel;
        const char* leftTitle;
        // Shown in place of the left title when set; the title still names
        // the button.
        const char* leftPicture;
        Action left;
        const char* rightTitle;
        Action right;
    };
    using E = BackplayViewController;
    // The text-adjust panel's left button alone shows a picture; its title "Cross" is still used
    // in its identifier.
    const PanelButtons panels[] = {
        {"editor.framePanel", "Reset", nullptr, &E::frameReset, "Done", &E::framesDone},
        {"editor.effectsPanel", "Cancel", nullptr, &E::filterCancel, "Done", &E::filterDoneBtn},
        {"editor.stickerPanel", "Cancel", nullptr, &E::stickerCancel, "Done", &E::stickerDone},
        {"editor.textAdjustPanel", "Cross", "btnCross", &E::txtAdjustCross, "Done",
         &E::txtAdjustDone},
        {"editor.overlayPanel", "Reset", nullptr, &E::overlayReset, "Done", &E::overlayDone},
        {"editor.adjustPanel", "Cancel", nullptr, &E::adjustCancel, "Done", &E::adjustDone},
    };
    constexpr double buttonHeight = 36;
    for (const PanelButtons& buttons : panels) {
        // A panel that the layout does not have is skipped, and its buttons are not made.
        ui::View* panel = view()->viewWithAccessibilityIdentifier(buttons.panel);
        if (!panel)
            continue;
        // The width is read now, so the right button's place follows the panel's bounds at build
        // time.
        double width = panel->bounds().size.width;
        auto add = [&](const char* title, const char* picture, Action action, double x,
                       gfx::Color color) {
            // An icon button is square; a titled one leaves room for a word.
            double buttonWidth = picture ? buttonHeight : 72;
            auto button = std::make_shared<ui::Button>(gfx::Rect{x, 0, buttonWidth, buttonHeight});
            if (picture) {
                button->setImage(gfx::Image::named(picture), ui::ControlStateNormal);
            } else {
                button->setTitle(title, ui::ControlStateNormal);
                button->setTitleColor(color, ui::ControlStateNormal);
            }
            // Identifiers are the panel's identifier, a dot and the title, for example
            // "editor.textAdjustPanel.Cross".
            button->setAccessibilityIdentifier(std::string(buttons.panel) + "." + title);
            // The action is called through a member pointer, with the tapped control cast back to
            // a button.
            button->addTarget(ui::ControlEvent::TouchUpInside, [this, action](ui::Control& sender) {
                (this->*action)(static_cast<ui::Button*>(&sender));
            });
            panel->addSubview(button);
        };
        add(buttons.leftTitle, buttons.leftPicture, buttons.left, 8, gfx::Color::rgb(60, 60, 60));
        // A 72-point titled button at width minus 80 leaves an 8-point margin on the right; on a
        // 375-point panel it runs from 295 to 367.
        add(buttons.rightTitle, nullptr, buttons.right, width - 80,
            colorWithHexString("3cb157", 1.0));
    }
    // The sliders are wired only when they exist; each change is sent to its own handler.
    if (effectSlider)
        effectSlider->addTarget(ui::ControlEvent::ValueChanged, [this](ui::Control& sender) {
            effectSliderChanged(static_cast<ui::Slider*>(&sender));
        });
    if (opacitySlider)
        opacitySlider->addTarget(ui::ControlEvent::ValueChanged, [this](ui::Control& sender) {
            opacitySliderChanged(static_cast<ui::Slider*>(&sender));
        });
}

// The backgrounds and adjustment panels belong to no tool of the bar: a row
// of small buttons under it slides each in. The overlay panel's slider acts
// on no picture of the video, so it gets no button.
void BackplayViewController::buildPanelShortcuts(ui::View& footer, double top) {
    using Action = void (BackplayViewController::*)(ui::Button*);
    struct Shortcut {
        const char* title;
        const char* id;
        Action action;
    };
    using E = BackplayViewController;
    const Shortcut shortcuts[] = {
        {"Backgrounds", "editor.open.framePanel", &E::showFramesPanel},
        {"Adjust", "editor.open.adjustPanel", &E::showAdjustPanel},
    };
    constexpr double height = 32;
    // The footer is split evenly among the shortcuts. With two of them and a 390-point footer,
    // each slot is 195 points wide, so the buttons start at x 8 and 203 and are 179 points wide.
    double width = footer.bounds().width() / double(std::size(shortcuts));
    double x = 0;
    for (const Shortcut& shortcut : shortcuts) {
        auto button = std::make_shared<ui::Button>(gfx::Rect{x + 8, top, width - 16, height});
        button->setTitle(shortcut.title, ui::ControlStateNormal);
        button->setTitleColor(gfx::Color::rgb(60, 60, 60), ui::ControlStateNormal);
        button->setBackgroundColor(gfx::Color::rgb(232, 232, 236));
        // A radius of half the height gives the buttons round ends.
        button->setCornerRadius(height / 2);
        // If the font cannot be loaded, the button keeps its default font.
        if (auto font = gfx::Font::named("Poppins-Medium", 13))
            button->titleLabel()->setFont(*font);
        button->setAccessibilityIdentifier(shortcut.id);
        // The member pointer is copied out, so the lambda does not refer to the table, which ends
        // with this function.
        Action action = shortcut.action;
        button->addTarget(ui::ControlEvent::TouchUpInside, [this, action](ui::Control& sender) {
            (this->*action)(static_cast<ui::Button*>(&sender));
        });
        footer.addSubview(button);
        x += width;
    }
}

void BackplayViewController::showFramesPanel(ui::Button*) {
    slidePanel(frameViewBottomConstraint, 0, EditorLayout::slowSlide);
}

void BackplayViewController::showAdjustPanel(ui::Button*) {
    // The still is taken before the panel slides in.
    takeStillPicture();
    slidePanel(adjustViewBottomConstraint, 0, EditorLayout::slowSlide);
}

void BackplayViewController::framesDone(ui::Button*) {
    // The new URL is adopted only when a background was applied and an export has left a URL in
    // newURL; filterExportFinished also writes newURL.
    if (isFrameApplied && newURL)
        newVideoUrl = newURL;
    slidePanel(frameViewBottomConstraint, EditorLayout::panelHiddenOffset,
               EditorLayout::quickSlide);
    // The flag is cleared after the check, so the next background starts from false.
    isFrameApplied = false;
}

// The background shown is dropped from the preview too: what plays is what
// a share exports.
void BackplayViewController::frameReset(ui::Button*) {
    isFrameApplied = false;
    slidePanel(frameViewBottomConstraint, EditorLayout::panelHiddenOffset,
               EditorLayout::quickSlide);
    playWorkingVideoLooping();
}

void BackplayViewController::filterDoneBtn(ui::Button*) {
    slidePanel(effectsViewBottomConstraint, EditorLayout::panelHiddenOffset,
               EditorLayout::slowSlide);
    // adoptChosenFilter may only mark the choice and wait, if the filtered copy is still being
    // exported.
    adoptChosenFilter();
}

void BackplayViewController::filterCancel(ui::Button*) {
    slidePanel(effectsViewBottomConstraint, EditorLayout::panelHiddenOffset,
               EditorLayout::slowSlide);
    // With no chosen filter, filteredCopyEnded ignores the export's later result, but the export
    // keeps running.
    chosenFilter_.reset();
    playWorkingVideoLooping();
}

void BackplayViewController::playWorkingVideoLooping() {
    if (!newVideoUrl)
        return;
    if (!player) {
        foundation::log("The editor has no player to show the working video");
        return;
    }
    // This item is made straight from the URL and has no video composition, unlike plainItem.
    auto item = media::PlayerItem::make(*newVideoUrl);
    player->replaceCurrentItem(item);
    player->play();
    // Watching this item's end restarts playback at zero, which gives the loop.
    observeEndOfPlay(item.get());
}

void BackplayViewController::stickerDone(ui::Button*) {
    slidePanel(stickerViewBottomConstraint, EditorLayout::panelHiddenOffset,
               EditorLayout::quickSlide);
}

void BackplayViewController::stickerCancel(ui::Button*) {
    slidePanel(stickerViewBottomConstraint, EditorLayout::panelHiddenOffset,
               EditorLayout::quickSlide);
}

void BackplayViewController::txtAdjustDone(ui::Button*) {
    slidePanel(textAdjustViewBottomConstraint, EditorLayout::textAdjustHiddenOffset,
               EditorLayout::slowSlide);
}

void BackplayViewController::txtAdjustCross(ui::Button*) {
    slidePanel(textAdjustViewBottomConstraint, EditorLayout::textAdjustHiddenOffset,
               EditorLayout::slowSlide);
}

void BackplayViewController::overlayDone(ui::Button*) {
    // The constraint, the recentring and the layout pass all run inside one animation, so they
    // move together.
    animatePanel(EditorLayout::quickSlide, [this] {
        if (overlayViewBottomConstraint)
            overlayViewBottomConstraint->setConstant(EditorLayout::panelHiddenOffset);
        gfx::Rect bounds = view()->bounds();
        // The preview is centred in the screen's bounds, which undoes any pan that moved it.
        playerView->setCenter(
            {bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2});
        // The screen's middle lies lower than the preview's own place: its
        // controls must not end under the tool bar's sheet.
        keepPreviewControlsOnScreen();
        view()->layoutIfNeeded();
    });
}

void BackplayViewController::overlayReset(ui::Button*) {
    animatePanel(EditorLayout::quickSlide, [this] {
        // The rear view returns to resizedImage inside the animation; currentImg is set after the
        // block is queued.
        rearImageView->setImage(resizedImage);
        view()->layoutIfNeeded();
    });
    currentImg = resizedImage;
}

void BackplayViewController::opacitySliderChanged(ui::Slider* sender) {
    // The slider's value is used directly as the front image's alpha.
    if (sender)
        frontImageView->setAlpha(sender->value());
}

void BackplayViewController::adjustDone(ui::Button*) {
    slidePanel(adjustViewBottomConstraint, EditorLayout::panelHiddenOffset,
               EditorLayout::quickSlide);
    // isAdjustTapped marks that an adjustment was made; only then does backUpImg replace the
    // current image.
    if (isAdjustTapped)
        currentImg = backUpImg;
    isAdjustTapped = false;
    rearImageView->setHidden(true);
}

void BackplayViewController::adjustCancel(ui::Button*) {
    slidePanel(adjustViewBottomConstraint, EditorLayout::panelHiddenOffset,
               EditorLayout::quickSlide);
    // Cancel clears the mark and hides the rear view but leaves currentImg as it was.
    isAdjustTapped = false;
    rearImageView->setHidden(true);
}

} // namespace lumora
