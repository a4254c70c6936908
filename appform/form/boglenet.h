// BOGLENET: the form program's screens, actions and main loop.
#pragma once

#include <cstdint>

namespace boglenet {

extern int16_t CurAction;     // 0 intro screen, 1 form screen
extern int16_t CurSubAction;  // intro: 0 approach, 1 orbit, 2 light sweep
extern uint16_t CurField;
extern int16_t Do3D;
extern int16_t Done;
extern double FromH, FromV, FromDist;
extern char Name[7];

void SetupAction();
void DoAction();
void ProcessInput(int16_t key);
void DispScreen();
void SetSystem(int16_t n);
void UpdateMeter();
// Writes BN-APP.TXT; false when it could not be written whole (the old file is kept).
bool SaveForm();
int boglenet_main(int argc, char** argv);

}  // namespace boglenet
