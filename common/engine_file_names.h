#pragma once
// The engine's files in the working folder, under fixed names. The driver
// needs them too, to name the file when the engine refuses one.

namespace corvanta {

inline constexpr const char* kListingFileName = "CORVANTA17.OUT";
inline constexpr const char* kPicksListFileName = "TEMP.WAR";
inline constexpr const char* kPicksFileName = "PICKS.fil";
// Held locked for the whole of each engine call, so that two runs in one
// folder take turns with the files above.
inline constexpr const char* kLockFileName = "CORVANTA17.LCK";

inline constexpr const char* kEngineFileNames[] = {kLockFileName, kListingFileName,
                                                   kPicksListFileName, kPicksFileName};

}  // namespace corvanta
