// The yardstick for smsdesk's start-up: its main window written by hand in plain Win32 and
// the loop.
#include "bench/yardsticks/sender_by_hand.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    sender_by_hand::makeMainWindow();
    return by_hand::run();
}
