# The hot paths, "label|handler(" each: the plugin's handler for each path, as callgrind names
# it. Sourced by bench_tick.sh and bench_scaling.sh so both count the same functions.
paths=("user command|QXMovementGuard::OnProcessMovement("
       "snapshot|QXFlashSmokeGuard::OnCheckTransmit("
       "voice pair|QXDeadVoice::OnSetClientListening("
       "command dispatch|QXCommandGuard::OnCommandDispatch("
       "client command|QXPlugin::ClientCommand("
       "datagram|GuardedRecvFrom("
       "GameFrame|QXPlugin::GameFrame(")
names=()
for p in "${paths[@]}"; do names+=("${p#*|}"); done
