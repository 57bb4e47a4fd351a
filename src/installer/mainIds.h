#pragma once
// Stable numeric ids of the wizard window's controls, next to their names. Programs that
// operate the window from outside (the end-to-end tests) find controls by these ids,
// never by position.

namespace kolvane {

// The wizard window, TFormInstall.
enum class WizardId : int {
    PanelWizard = 500,
    ButBack = 501,
    ButNext = 502,
    ButCancel = 503,
    Panel1 = 510,
    Panel2 = 511,
    Panel3 = 512,
    Panel4 = 513,
    Panel5 = 514,
    Panel6 = 515,
    PanelUninstall = 516,
    // Welcome.
    ImageInstall = 520,
    RichEdit1 = 521,
    // Destination.
    RichEditDestination = 530,
    ImageSetup = 531,
    RichEditFolder = 532,
    EditFolder = 533,
    ButBrowser = 534,
    LabFolder = 535,
    // License.
    RichEditMenu1 = 540,
    ImageLicense = 541,
    RichEditLicense1 = 542,
    RichEditLicense0 = 543,
    RadioButton1 = 544,
    RadioButton2 = 545,
    LabLicense = 546,
    // Ready.
    RichEditReadyMenu = 550,
    ImageReady = 551,
    RichEditReady1 = 552,
    RichEditReady = 553,
    LabReady = 554,
    // Installing.
    RichEditInstallMenu = 560,
    ImageProgress = 561,
    RichEditInstall1 = 562,
    ProgressBar1 = 563,
    // Final.
    ImageFinal = 570,
    RichEditFinal = 571,
    CheckExecute = 572,
    CheckRestart = 573,
    // Uninstall.
    ImageUninstall = 580,
    RichEditUninstall = 581,
};

}  // namespace kolvane
