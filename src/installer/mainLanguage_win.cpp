// The language the wizard speaks: chosen at start among those the project carries, named in
// the log, recorded in the entry, and shown in every caption, its font and its direction.
#include <windows.h>

#include "installer/SilentLog_win.h"
#include "installer/main.h"
#include "package/ExeMod.h"
#include "package/WideText_win.h"
#include "script/NamedLines.h"
#include "script/PackageLayout.h"
#include "ui/MessageBox_win.h"

namespace kolvane {

namespace {

namespace sections = package_sections;

// The user's display languages in the order the user put them, as Windows names them
// ("de-DE"). The formats locale is another setting, and never asked.
std::vector<std::string> PreferredUiLanguages() {
    ULONG count = 0;
    ULONG size = 0;
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0)
        return {};
    std::wstring names(size, L'\0');
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) return {};
    std::vector<std::string> languages;
    for (size_t start = 0; start < names.size() && names[start] != L'\0';) {
        const size_t end = names.find(L'\0', start);
        if (const std::optional<std::string> name =
                TryNarrow(std::wstring_view(names).substr(start, end - start)))
            languages.push_back(*name);
        start = end + 1;
    }
    return languages;
}

}  // namespace

Texts TFormInstall::Text() const {
    return Texts(*shown_, languages_->English());
}

void TFormInstall::ChooseProjectLanguage(std::optional<uint16_t> recorded) {
    // The project's own files were checked when it was compiled; one that does not read now
    // belongs to a damaged setup, which its checksum reports.
    for (int slot = 0;; ++slot) {
        std::string file;
        if (!ExtractSection(sections::SlotSection(sections::kLanguageFile, slot), file)) break;
        try {
            languages_->Add(ParseLanguage(file));
        } catch (const LanguageFileError&) {
        }
    }
    const std::vector<std::string_view> lists =
        NamedValues(State.NamedLines, named_keys::kLanguages);
    const std::vector<const Language*> carried =
        languages_->Carried(lists.empty() ? std::nullopt : std::optional(lists.back()));
    const LanguageChoice choice =
        ChooseLanguage(carried, {Arguments.language, recorded, PreferredUiLanguages()});
    if (choice.warning) AppendToLog(Arguments.logFile, MessageKind::Warning, *choice.warning);
    // An unattended run shows no text, and the scripts that read its log rely on its lines
    // as they were: only a run that shows its pages says which language they speak.
    if (!Arguments.silent)
        AppendToLog(Arguments.logFile, MessageKind::Information, LanguageLogLine(choice));
    language_ = choice.language;
    shown_ = Arguments.silent ? &languages_->English() : language_;
    ShowLanguage();
}

void TFormInstall::ShowLanguage() {
    const Texts text = Text();
    ButBack.SetText(text("button.back"));
    ButNext.SetText(text(PanelUninstall.Visible() ? "button.ok" : "button.next"));
    ButCancel.SetText(text("button.cancel"));
    ButBrowser.SetText(text("button.browse"));
    LabFolder.SetText(text("destination.field"));
    LabLicense.SetText(text("license.field"));
    LabReady.SetText(text("ready.field"));
    RadioButton1.SetText(text("license.accept"));
    RadioButton2.SetText(text("license.decline"));
    CheckExecute.SetText(text("final.execute"));
    CheckRestart.SetText(text("final.restart"));
    SetMessageBoxLook({text("box.information"), text("box.warning"), text("box.error"),
                       text("box.confirm"), shown_->rightToLeft});
    // Once, at start: the texts are composed afterwards, in this face and direction.
    const std::wstring face = Wide(shown_->font);
    if (!face.empty()) SetFontFace(face);
    if (shown_->rightToLeft) LayOutRightToLeft();
    for (RichEdit* box :
         {&RichEdit1, &RichEditFolder, &RichEditDestination, &RichEditMenu1, &RichEditLicense1,
          &RichEditLicense0, &RichEditReadyMenu, &RichEditReady1, &RichEditReady,
          &RichEditInstallMenu, &RichEditInstall1, &RichEditFinal, &RichEditUninstall}) {
        if (!face.empty()) box->SetFace(face);
        if (shown_->rightToLeft) box->SetRightToLeft();
    }
}

}  // namespace kolvane
