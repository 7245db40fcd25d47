// What the `help` step prints: every step of a session, one line each.
#pragma once

namespace host::sim {

// Holds the whole text as one constant, which StepRunner::help() writes out unchanged. The
// compiler joins the adjacent literals into a single string, so each entry must end in its own \n
// or it runs into the next one. Nothing here is tied to the step types or their dispatch: a new
// step, argument or default has to be entered here by hand.
inline constexpr const char* kStepHelp =
    "open VIDEO                  show the watch screen of a catalog video\n"
    "back                        go back from the watch screen to the home screen\n"
    "long-press X Y [SECONDS]    press at a window point (the player: 195 300), hold, lift\n"
    "tap \"ENTRY TITLE\"           pick an entry of the sheet or alert on screen\n"
    "tap-first                   pick its first entry that is not a cancel entry\n"
    "wait-until hud-hidden|alert|sheet|album|idle [TIMEOUT]   wait (default 30 s) until it holds\n"
    "wait-until progress PERCENT [TIMEOUT]   wait until the overlay shows at least PERCENT\n"
    "screen                      print the screen as text\n"
    "snapshot FILE.png           write a picture of the screen\n"
    "layout                      run a layout pass and print the view tree\n"
    "album                       print what the photo album holds\n"
    "sleep SECONDS               keep the host running that long\n"
    "help                        print this list\n"
    "quit                        end the session (so does the end of input)\n";

}  // namespace host::sim
