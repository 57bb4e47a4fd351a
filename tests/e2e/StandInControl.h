#pragma once
// Where the end-to-end tests and the stand-in redistributable meet: the code it is to end
// with, the record of its starts (a line each: the command line, its own path and its
// folder's access list, separated by tabs), and the runtime's key it writes.
inline constexpr char kStandInFolder[] = "C:\\kolvane-standin\\";
inline constexpr char kStandInExitCodeFile[] = "C:\\kolvane-standin\\exit-code.txt";
inline constexpr char kStandInRecordFile[] = "C:\\kolvane-standin\\starts.txt";
inline constexpr char kStandInRuntimeKey[] =
    "SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64";
