// How often a listening test may take what it hears again.
#pragma once

// `takes` (the test's own number of takes, each the same code run again while the
// machine's load made it miss its figure), or one in the sanitizer runs (TONALIFT_SANITIZED
// set in the environment): those judge memory faults, undefined behaviour and races,
// not what is heard, so a take more only runs the same code again.
int ListeningTakes(int takes);
