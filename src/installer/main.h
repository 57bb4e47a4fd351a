#pragma once
// The wizard window: the setup's pages (welcome, destination, license, ready,
// installing, final) and the uninstaller's page, one panel each, over a button bar.
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installer/ExitCodes.h"
#include "installer/FileType_win.h"
#include "installer/InstallTransaction_win.h"
#include "installer/InstallerState.h"
#include "installer/IntegrityCheck_win.h"
#include "installer/PrerequisiteRun_win.h"
#include "installer/ProgramsInUse_win.h"
#include "installer/SetupArguments.h"
#include "installer/UninstallEntry.h"
#include "installer/UpgradePlan.h"
#include "languages/LanguageCatalogue.h"
#include "languages/LanguageChoice.h"
#include "languages/Texts.h"
#include "package/PackedPayload.h"
#include "package/UninstallerImage.h"
#include "ui/Control_win.h"
#include "ui/Form_win.h"
#include "ui/Image_win.h"
#include "ui/RichEdit_win.h"

namespace kolvane {

// What of an earlier installation goes because the new one no longer ships it.
struct EarlierRemoval {
    std::vector<std::string> files;    // by full path, set aside by the run
    std::vector<std::string> links;    // likewise
    std::optional<FileType> fileType;  // given back as it was before the earlier version
    std::string folder;                // the earlier folder when the new version goes elsewhere
    // The keys the earlier file type made, left empty by the give-back: they go once the run
    // can no longer be undone.
    std::vector<std::string> emptyTypeKeys;
};

class TFormInstall : public Form {
  public:
    void Create();

    // The project's values, read at start and kept for the whole run.
    InstallerState State;
    // The switches it was started with; set before Create.
    SetupArguments Arguments;
    // Set in a copy that restarted itself with an administrator's rights: hands the
    // installed application to the copy the user started, which starts it with the user's
    // own rights. False when that failed; the application is then not started at all.
    std::function<bool(const std::string& application)> HandOverStart;
    // Set there too: gives the copy the user started a duplicate of a handle, which it
    // then holds until it ends. The uninstaller's file is that copy's running image, so
    // the batch that deletes it waits for both copies this way.
    std::function<void(HANDLE handle)> ShareWithStartingCopy;
    // The user who started the setup, in whose session: only that user's programs are
    // started again after the run closed them.
    StartingUser StartedBy;

    // An unattended run with the switches: installs or uninstalls without a window and
    // gives the exit code.
    int RunSilently();
    // The exit code of a run through the wizard.
    int WizardExitCode() const;

    // Welcome.
    Panel Panel1;
    Image ImageInstall;
    RichEdit RichEdit1;
    // Destination.
    Panel Panel2;
    RichEdit RichEditDestination;
    Image ImageSetup;
    RichEdit RichEditFolder;
    Label LabFolder;  // the field's name for screen readers, hidden
    Edit EditFolder;
    Button ButBrowser;
    // License.
    Panel Panel3;
    RichEdit RichEditMenu1;
    Image ImageLicense;
    RichEdit RichEditLicense1;
    Label LabLicense;
    RichEdit RichEditLicense0;
    RadioButton RadioButton1;
    RadioButton RadioButton2;
    // Ready.
    Panel Panel4;
    RichEdit RichEditReadyMenu;
    Image ImageReady;
    RichEdit RichEditReady1;
    Label LabReady;
    RichEdit RichEditReady;
    // Installing.
    Panel Panel5;
    RichEdit RichEditInstallMenu;
    Image ImageProgress;
    RichEdit RichEditInstall1;
    ProgressBar ProgressBar1;
    // Final.
    Panel Panel6;
    Image ImageFinal;
    RichEdit RichEditFinal;
    CheckBox CheckExecute;
    // Shown when the run closed programs that can be started again.
    CheckBox CheckRestart;
    // Uninstall.
    Panel PanelUninstall;
    Image ImageUninstall;
    RichEdit RichEditUninstall;
    // Button bar.
    Panel PanelWizard;
    Button ButBack;
    Button ButNext;
    Button ButCancel;

    void ButNextClick();
    void ButBackClick();
    void ButCancelClick();
    void ButBrowserClick();

  protected:
    void CreateControls() override;
    void FormCreate() override;
    void FormClose() override;
    void FormEnterKey() override;
    void FormEscapeKey() override;

  private:
    enum class Page { Welcome, Destination, License, Ready, Installing, Final, Uninstall };

    // The language (mainLanguage_win.cpp). The texts the window shows; English in an
    // unattended run, whose messages go to the log.
    Texts Text() const;
    // Chooses the language the project carries, says so in the log, and shows it.
    void ChooseProjectLanguage(std::optional<uint16_t> recorded);
    // Every control's caption in the shown language, its font and its direction.
    void ShowLanguage();

    // Start-up of each role.
    void PrepareInstaller();
    void PrepareUninstaller();
    std::vector<std::string> ReadScriptCopy();
    // The project read into State: the script's lines, or none when the program ends.
    std::vector<std::string> ReadProject(ScriptReader reader);
    // The caption of `key` ("caption.setup") with the product and its version.
    void ShowProductInCaption(const std::string& key);
    void LoadPicture(char number, const std::string& extension,
                     std::initializer_list<Image*> targets);
    void ComposeInstallerTexts();
    void ComposeUninstallerTexts();
    void ShowReadySummary();

    // The installation behind "Install", and the Finish action.
    // All or nothing: true when everything is installed; otherwise everything done is
    // undone, the user is told why, and failure_ says what failed.
    bool RunInstallation();
    // `names` holds each walked slot's file name, where the slot has one.
    void ExtractPackagedFiles(const std::string& folder,
                              const std::vector<std::optional<std::string>>& names,
                              InstallTransaction& run);
    // One packaged file; a file that cannot be written gets Retry and Cancel.
    void InstallPackagedFile(std::optional<PackedFiles>& packed, int slot,
                             const std::string& target, InstallTransaction& run);
    std::string WriteUninstaller(const UninstallerBytes& image, InstallTransaction& run);
    void RegisterInstallation(const std::string& uninstaller, EarlierRemoval& removal,
                              InstallTransaction& run);
    void UndoInstallation(InstallTransaction& run, const std::string& why, int failure);
    // Whether the packed files unpack intact, as far as can be told before anything is
    // written: the checksum, or else unpacking them.
    bool PackedFilesIntact();
    // Whether the signature the setup carries for its uninstaller fits it, as far as can be
    // told before anything is written.
    bool CarriedSignatureIntact();
    // What the entry in the list of installed programs says about this installation.
    InstalledProduct DescribeInstallation(const std::string& uninstaller) const;
    // Proposes `folder`, or the product's own folder inside it when every product shares
    // it (a drive root, the system's folder for programs).
    void UseDestination(const std::string& folder);
    void StartInstalledApplication();
    // The installed copy of the program the links start; empty when there is none.
    std::string InstalledApplication() const;
    // Starts `program` with the rights of the user who started the setup.
    void StartWithUsersRights(const std::string& program);

    // The programs that hold `files` of `folder`, named to the user under `heading` ("These
    // programs use files that Setup must replace:") and closed when the user agrees; an unattended
    // run closes them unless "/NOCLOSEAPPLICATIONS" was given. Those closed are kept for the final
    // page. (mainProgramsInUse_win.cpp)
    void CloseProgramsUsing(const std::vector<std::string>& files, const std::string& folder,
                            const std::string& heading);
    // Whether the final page offers to start programs closed for the run again.
    bool OffersToStartClosedPrograms() const;
    // Starts the programs closed for the run again, with the user's rights.
    void StartClosedProgramsAgain();

    // The earlier installation of the product (mainUpgrade_win.cpp): found at start,
    // for the run's scope and the other.
    void FindEarlierInstallation();
    // Whether the run must not go on: it would replace a newer version, and neither the
    // user in the wizard nor "/ALLOWDOWNGRADE" unattended agreed. Sets the exit code.
    bool RefusesDowngrade();
    // The ready page's line about the other scope's installation.
    std::string SideBySideLine(const EarlierInstallation& other, const Texts& texts) const;
    // What of the earlier installation a run into `folder` that writes `newFiles` removes.
    EarlierRemoval PlanEarlierRemoval(const std::string& folder,
                                      const std::vector<std::string>& newFiles) const;
    void RemoveEarlierFiles(const EarlierRemoval& removal, InstallTransaction& run);
    // Throws PlatformError when the registry refuses.
    void GiveBackEarlierFileType(EarlierRemoval& removal);

    // The prerequisites the setup carries (mainPrerequisites_win.cpp): the ready page's
    // lines for those it installs first, and installing them before anything of the product
    // is written. Throws PrerequisiteFailure.
    std::string PrerequisiteLines() const;
    void InstallPrerequisites();

    // The uninstallation behind "Ok" (uninstaller/UninstallRun_win.cpp).
    void RunUninstallation();

    // Navigation: the current page is the one whose panel shows.
    Page CurrentPage() const;
    void ShowPage(Page page);
    // The page's default button, or its first field where it asks for input, takes the focus.
    void FocusPage(Page page);
    void ShowFinalPage();
    bool HasLicense() const { return !State.LicenseText.empty(); }
    // Asks whether to leave the setup; true when the answer is Yes.
    bool ConfirmExit() const;
    // Waits for the check of the program's own file; a damaged one, or one whose project
    // could not be read, is reported and the program ends. True when the program ends, also
    // when it was closed while it waited.
    bool EndIfDamaged();
    // The check may still run on a large file: the window keeps answering meanwhile, and
    // the status line says what it waits for. False when the program ends meanwhile.
    bool AwaitIntegrityCheck();
    void EndProgram();

    // The installing page's lines that a run rewrites.
    static constexpr int kStatusLine = 3;
    static constexpr int kPathLine = 4;
    // Before the run's status texts on that line.
    static constexpr char kStatusIndent[] = "         ";

    // Set while a run works: clicks that waited for it must not start another.
    bool running_ = false;
    // Set while "Install" waits for the check: Next and Back wait too, Cancel may end it.
    bool checking_ = false;
    // Whether start-up read the project; and what went wrong in the last run, as an
    // exit code.
    bool prepared_ = false;
    int failure_ = 0;
    // The files the installation wrote, by full path, in the order written.
    std::vector<std::string> installedFiles_;
    std::optional<EarlierInstallation> earlier_;
    std::optional<EarlierInstallation> besides_;
    RunKind runKind_ = RunKind::Fresh;
    // Whether the last installation run completed: only then has the installing page a
    // final page after it.
    bool installed_ = false;
    // The program files of the programs closed for the run that this program starts again.
    std::vector<std::string> closedPrograms_;
    // Asked for the programs in use, and kept for starting again those it closed.
    std::unique_ptr<RestartManager> restartManager_;
    bool restartThroughRestartManager_ = false;
    IntegrityCheck integrity_;
    PrerequisiteSystem prerequisiteSystem_ = WindowsPrerequisiteSystem();
    // Set once a prerequisite's redistributable asked for a restart to finish.
    bool restartNeeded_ = false;
    // Every language the program and the project carry; the chosen one, which the entry
    // records; and the one the window shows, English until the choice and when unattended.
    std::optional<LanguageCatalogue> languages_;
    const Language* language_ = nullptr;
    const Language* shown_ = nullptr;
    // The uninstaller's file lines whose names are not plain: reported, never deleted.
    std::vector<std::string> refusedFiles_;
};

extern TFormInstall* FormInstall;

// The root of the drive that holds Windows, such as "C:\": the drive a setup proposes
// when it runs from a network path, which has none.
std::string SystemDriveRoot();

}  // namespace kolvane
