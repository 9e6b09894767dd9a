#pragma once
// The transport as a module of the engine, and its player-loop hook: while the transport is
// initialised, slot 27 calls the high-level layer's static QNetStaticUpdate once a frame.

void InstallQNetHook();
void RemoveQNetHook();
// The hook itself (also for tests): calls QorvaEngine.Networking.NetworkIdentity.QNetStaticUpdate
// when the game has it.
void QNetPlayerLoopHook();
