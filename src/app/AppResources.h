#pragma once
// The resources are compiled into the static library kestrelon_app, whose registration the linker would
// drop unless someone calls it: the program, the tests and every reader of a resource call this first.
void InitAppResources();
