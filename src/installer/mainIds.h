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
};

}  // namespace kolvane
