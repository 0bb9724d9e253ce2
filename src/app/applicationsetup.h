#pragma once

// Sets up the application object before any window is made: its name, which also captions the
// error box, its icon, and the guard against empty pastes in every text field.
void setUpApplication();
