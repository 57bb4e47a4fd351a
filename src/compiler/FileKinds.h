#pragma once
// Recognising the files a compile takes, before anything is written.
#include <string>
#include <string_view>

namespace kolvane {

// An icon file whose every image lies inside it: what the icon replacement takes and the
// builder's icon preview shows.
bool IsIconFile(std::string_view bytes);

// A picture the builder's previews decode, by its content: JPEG, bitmap, icon, GIF or
// metafile. The builder stops loading a project at a picture that is none of these.
bool IsPictureFile(std::string_view bytes);

// Why `bytes` cannot serve as the program a setup is made of; empty when they can: the
// program file as delivered, a Windows executable of ours (it holds the builder's preview
// pictures) with "MZP" at its start and no package.
std::string ProgramFileProblem(std::string_view bytes);

// The processor a program file is built for, as package managers name it: "x86" or "x64";
// empty for any other. The program must pass ProgramFileProblem.
std::string ProgramArchitecture(std::string_view program);

}  // namespace kolvane
