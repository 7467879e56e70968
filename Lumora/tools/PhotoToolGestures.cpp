/*
 * Lets the user drag, scale and turn the cut-out person. Three recognisers on the rear image view
 * feed handlers that move the view or change its transform, and the delegate answer lets all three
 * run at once. Scale and rotation are applied as increments: each handler resets its recogniser,
 * so the next callback reports only the change since the last one.
 */
#include "tools/PhotoBGRemoverController.h"
#include "ui/ImageView.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/PinchGestureRecognizer.h"
#include "ui/RotationGestureRecognizer.h"

namespace lumora {

// The recognisers live on the person's view, which this screen's tree owns,
// so they never outlive the screen.
void PhotoBGRemoverController::attachPersonGestures() {
    auto pan = std::make_shared<ui::PanGestureRecognizer>();
    pan->addTarget([this](ui::GestureRecognizer& recognizer) {
        handlePanGestureWithSender(static_cast<ui::PanGestureRecognizer&>(recognizer));
    });
    pan->setDelegate(this);
    rearImgView->addGestureRecognizer(pan);
    auto pinch = std::make_shared<ui::PinchGestureRecognizer>();
    pinch->addTarget([this](ui::GestureRecognizer& recognizer) {
        pinchRecognizedWithPinch(static_cast<ui::PinchGestureRecognizer&>(recognizer));
    });
    pinch->setDelegate(this);
    rearImgView->addGestureRecognizer(pinch);
    auto rotation = std::make_shared<ui::RotationGestureRecognizer>();
    rotation->addTarget([this](ui::GestureRecognizer& recognizer) {
        handleRotateWithRecognizer(static_cast<ui::RotationGestureRecognizer&>(recognizer));
    });
    rotation->setDelegate(this);
    rearImgView->addGestureRecognizer(rotation);
    // The recognisers need touches on this view, and pinching and turning need two fingers at
    // once.
    rearImgView->setUserInteractionEnabled(true);
    rearImgView->setMultipleTouchEnabled(true);
}

void PhotoBGRemoverController::handlePanGestureWithSender(ui::PanGestureRecognizer& sender) {
    sender.moveViewByTranslation(containerView.get());
}

void PhotoBGRemoverController::pinchRecognizedWithPinch(ui::PinchGestureRecognizer& pinch) {
    using State = ui::GestureRecognizer::State;
    ui::View* scaled = pinch.view();
    // Only Began and Changed scale the view; on any other state the transform stays as the last
    // change left it.
    if (!scaled || (pinch.state() != State::Began && pinch.state() != State::Changed))
        return;
    scaled->setTransform(scaled->transform().scaledBy(pinch.scale(), pinch.scale()));
    // Resetting makes each scale a factor from now. A pinch reaching 1.2 and then 1.5 overall
    // applies 1.2, then 1.25, giving 1.5 in total rather than 1.5 times 1.2.
    pinch.setScale(1);
}

// Every callback turns the view, the ending one too.
void PhotoBGRemoverController::handleRotateWithRecognizer(
    ui::RotationGestureRecognizer& recognizer) {
    ui::View* turned = recognizer.view();
    if (!turned)
        return;
    turned->setTransform(turned->transform().rotatedBy(recognizer.rotation()));
    // Zero makes each callback's angle an increment, so no part of a turn is applied twice.
    recognizer.setRotation(0);
}

bool PhotoBGRemoverController::shouldRecognizeSimultaneously(ui::GestureRecognizer&,
                                                             ui::GestureRecognizer&) {
    // True for every pair that asks, so a drag, a pinch and a turn can all go on together.
    return true;
}

} // namespace lumora
