// The system treats a relocatable object as a native PowerPC executable when
// it defines the absolute symbol __abox__ (value 1, size 4). It is the only
// symbol the plugin file exports.
__asm__(
    ".globl __abox__\n"
    ".set __abox__, 1\n"
    ".size __abox__, 4\n");
