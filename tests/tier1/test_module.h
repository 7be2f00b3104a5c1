// Entry points of the test module: a stand-in for a plugin that brings its own tier1, its
// own console variables, and a replacement for the host's "ent_fire" command.
#ifndef TESTS_TIER1_TEST_MODULE_H
#define TESTS_TIER1_TEST_MODULE_H

#include <tier1/interface.h>

#define TEST_MODULE_API extern "C" __attribute__((visibility("default")))

typedef void (*TestModuleTraceFn)(const char *pszEvent);

// Connects the module's tier1 to the factory and registers its objects.
TEST_MODULE_API void TestModule_Load(CreateInterfaceFn factory, TestModuleTraceFn trace);
// Unregisters its objects and disconnects.
TEST_MODULE_API void TestModule_Unload();
// The module's own variable, as the module sees it.
TEST_MODULE_API const char *TestModule_GetVarString();

#endif // TESTS_TIER1_TEST_MODULE_H
