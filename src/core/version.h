#ifndef QX_CORE_VERSION_H
#define QX_CORE_VERSION_H

// The release this module is; the updater compares offers against it, so it moves only with a
// release.
#define QX_VERSION "4.73"
#define QX_DESCRIPTION "Qorvex Server Plugin [" QX_VERSION "]"

#endif
