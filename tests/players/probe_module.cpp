// A module of its own, opened by the tests under different spellings of its path.
extern "C" __attribute__((visibility("default"))) int qx_probe_module_function()
{
    return 1;
}
