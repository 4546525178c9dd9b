// The table's online messages go through its network seam; offline there is none.
#include "table/main.hpp"

void main::RPCGameHassarted() {
    if (OnlineGame && Net) Net->Rpc("setGamehasSatrtet", RpcTarget::Others, {true});
}
void main::SyncData() {
    if (OnlineGame && Net) Net->SyncData(*this);
}
void main::setCradsdata() {
    if (OnlineGame && Net) Net->setCradsdata(*this);
}
void main::Setvariablen() {
    if (OnlineGame && Net) Net->Setvariablen(*this);
}
