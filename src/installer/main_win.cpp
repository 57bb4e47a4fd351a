// The wizard window's controls and their places. Pages fill the area above the button
// bar: the welcome, final and uninstall pages show the big picture down their left side
// beside a white text; the other pages carry a white heading with the small picture
// over their body.
#include "installer/main.h"
#include "installer/mainIds.h"
#include "ui/Application_win.h"

namespace kolvane {

TFormInstall* FormInstall = nullptr;

namespace {

// The client area is 528 by 376; the 51-high button bar takes the bottom, so every page is 325
// high.
constexpr int kClientWidth = 528;
constexpr int kClientHeight = 376;
constexpr int kButtonBarHeight = 51;
constexpr int kPageHeight = kClientHeight - kButtonBarHeight;
// All seven pages share this rectangle and lie on top of each other; only one is visible at a
// time.
constexpr Bounds kPageBounds{0, 0, kClientWidth, kPageHeight};

constexpr int kSideImageWidth = 164;
// The big picture takes the left 164 pixels and the white text fills the other 364.
constexpr Bounds kSideImage{0, 0, kSideImageWidth, kPageHeight};
constexpr Bounds kSideText{kSideImageWidth, 0, kClientWidth - kSideImageWidth, kPageHeight};

constexpr int kHeadingHeight = 58;
constexpr int kSmallImageSize = 55;
constexpr Bounds kHeading{0, 0, kClientWidth, kHeadingHeight};
// Example: x = 528 - 55 - 4 = 469 and y = 2, so the 55-pixel square sits 4 pixels from the right
// edge and ends at 57, inside the 58-high heading.
constexpr Bounds kHeadingImage{kClientWidth - kSmallImageSize - 4, 2, kSmallImageSize,
                               kSmallImageSize};
constexpr int kBodyMargin = 30;
// 528 - 2 * 30 = 468, the width that margined body controls span.
constexpr int kBodyWidth = kClientWidth - 2 * kBodyMargin;
constexpr Bounds kBodyIntro{0, kHeadingHeight, kClientWidth, 36};

const COLORREF kWhite = RGB(255, 255, 255);

// Read on each call, so body areas follow the system's button-face colour while headings and side
// texts stay white.
COLORREF PageColour() {
    return GetSysColor(COLOR_BTNFACE);
}

}  // namespace

void TFormInstall::Create() {
    Form::Create({L"TFormInstall", "", kClientWidth, kClientHeight});
}

void TFormInstall::CreateControls() {
    HWND form = Handle();
    // Controls that lie over another one are made first: a new child goes under its
    // older siblings. Captions come in the language chosen (ShowLanguage).
    Panel1.Create(form, WizardId::Panel1, kPageBounds);
    ImageInstall.Create(Panel1.Handle(), WizardId::ImageInstall, kSideImage);
    RichEdit1.Create(Panel1.Handle(), WizardId::RichEdit1, kSideText, kWhite);

    Panel2.Create(form, WizardId::Panel2, kPageBounds);
    // Made before the white heading that covers the whole strip, so by the rule above the picture
    // lies over it.
    ImageSetup.Create(Panel2.Handle(), WizardId::ImageSetup, kHeadingImage);
    RichEditDestination.Create(Panel2.Handle(), WizardId::RichEditDestination, kHeading, kWhite);
    LabFolder.CreateName(Panel2.Handle(), WizardId::LabFolder, "");
    // The edit spans x 30 to 420 and the Browse button x 428 to 498, which is 528 - 30, ending on
    // the body's right margin.
    EditFolder.Create(Panel2.Handle(), WizardId::EditFolder, {kBodyMargin, 152, 390, 21}, "");
    ButBrowser.Create(Panel2.Handle(), WizardId::ButBrowser, {kBodyMargin + 398, 150, 70, 25}, "");
    // Made last on its page and covering the body from 58 to 325, so the label, edit and button
    // made before it lie over it.
    RichEditFolder.Create(Panel2.Handle(), WizardId::RichEditFolder,
                          {0, kHeadingHeight, kClientWidth, kPageHeight - kHeadingHeight},
                          PageColour());

    Panel3.Create(form, WizardId::Panel3, kPageBounds);
    ImageLicense.Create(Panel3.Handle(), WizardId::ImageLicense, kHeadingImage);
    RichEditMenu1.Create(Panel3.Handle(), WizardId::RichEditMenu1, kHeading, kWhite);
    RichEditLicense1.Create(Panel3.Handle(), WizardId::RichEditLicense1, kBodyIntro, PageColour());
    LabLicense.CreateName(Panel3.Handle(), WizardId::LabLicense, "");
    // The licence text runs from y 96 to 266; the two radio buttons follow at 274 and 294.
    RichEditLicense0.Create(Panel3.Handle(), WizardId::RichEditLicense0,
                            {kBodyMargin, 96, kBodyWidth, 170}, kWhite, true);
    RadioButton1.Create(Panel3.Handle(), WizardId::RadioButton1, {kBodyMargin, 274, 300, 17}, "",
                        false);
    RadioButton2.Create(Panel3.Handle(), WizardId::RadioButton2, {kBodyMargin, 294, 300, 17}, "",
                        true);

    Panel4.Create(form, WizardId::Panel4, kPageBounds);
    ImageReady.Create(Panel4.Handle(), WizardId::ImageReady, kHeadingImage);
    RichEditReadyMenu.Create(Panel4.Handle(), WizardId::RichEditReadyMenu, kHeading, kWhite);
    RichEditReady1.Create(Panel4.Handle(), WizardId::RichEditReady1, kBodyIntro, PageColour());
    LabReady.CreateName(Panel4.Handle(), WizardId::LabReady, "");
    RichEditReady.Create(Panel4.Handle(), WizardId::RichEditReady,
                         {kBodyMargin, 96, kBodyWidth, 200}, kWhite, true);

    Panel5.Create(form, WizardId::Panel5, kPageBounds);
    ImageProgress.Create(Panel5.Handle(), WizardId::ImageProgress, kHeadingImage);
    RichEditInstallMenu.Create(Panel5.Handle(), WizardId::RichEditInstallMenu, kHeading, kWhite);
    // The text band runs from y 58 to 148, above the progress bar at 160.
    RichEditInstall1.Create(Panel5.Handle(), WizardId::RichEditInstall1,
                            {0, kHeadingHeight, kClientWidth, 90}, PageColour());
    ProgressBar1.Create(Panel5.Handle(), WizardId::ProgressBar1,
                        {kBodyMargin, 160, kBodyWidth, 18});

    Panel6.Create(form, WizardId::Panel6, kPageBounds);
    ImageFinal.Create(Panel6.Handle(), WizardId::ImageFinal, kSideImage);
    // Both check boxes sit 24 pixels right of the picture's edge and are made before
    // RichEditFinal, which covers that side, so they stay on top.
    CheckExecute.Create(Panel6.Handle(), WizardId::CheckExecute,
                        {kSideImageWidth + 24, 250, 200, 17}, "", true);
    CheckRestart.Create(Panel6.Handle(), WizardId::CheckRestart,
                        {kSideImageWidth + 24, 272, 260, 17}, "", true);
    // The restart box starts hidden; the execute box shows from the start.
    CheckRestart.SetVisible(false);
    RichEditFinal.Create(Panel6.Handle(), WizardId::RichEditFinal, kSideText, kWhite);

    PanelUninstall.Create(form, WizardId::PanelUninstall, kPageBounds);
    ImageUninstall.Create(PanelUninstall.Handle(), WizardId::ImageUninstall, kSideImage);
    RichEditUninstall.Create(PanelUninstall.Handle(), WizardId::RichEditUninstall, kSideText,
                             kWhite);

    // Panel1 alone stays visible, so the window opens on it.
    for (Panel* page : {&Panel2, &Panel3, &Panel4, &Panel5, &Panel6, &PanelUninstall})
        page->SetVisible(false);

    // The bar lies below the pages, from y 325 to the client bottom at 376, and does not change
    // with the page.
    PanelWizard.Create(form, WizardId::PanelWizard,
                       {0, kPageHeight, kClientWidth, kButtonBarHeight});
    HWND bar = PanelWizard.Handle();
    // Back (262 to 343) and Next (343 to 424) touch; Cancel (435 to 516) stands apart, 12 pixels
    // from the right edge.
    ButBack.Create(bar, WizardId::ButBack, {262, 14, 81, 25}, "");
    ButNext.Create(bar, WizardId::ButNext, {343, 14, 81, 25}, "");
    ButCancel.Create(bar, WizardId::ButCancel, {435, 14, 81, 25}, "");
    ButNext.SetDefault(true);

    ButNext.OnClick = [this] { ButNextClick(); };
    ButBack.OnClick = [this] { ButBackClick(); };
    ButCancel.OnClick = [this] { ButCancelClick(); };
    ButBrowser.OnClick = [this] { ButBrowserClick(); };
}

void TFormInstall::FormClose() {
    // Closing the wizard window ends the whole application, not only this form.
    App().Terminate();
}

void TFormInstall::FormEnterKey() {
    // Enter acts as Next only while Next can be pressed, so a disabled Next also ignores the key.
    if (ButNext.Pressable()) ButNextClick();
}

// What Cancel does where it shows; the close box's closing elsewhere.
void TFormInstall::FormEscapeKey() {
    if (ButCancel.Pressable())
        ButCancelClick();
    else
        Close();
}

}  // namespace kolvane
