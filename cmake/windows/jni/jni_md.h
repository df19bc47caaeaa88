/* The platform part of jni.h for the Windows builds of lumetra (the JDK on the build machine is
 * a Linux one, whose jni_md.h describes Linux). JNI on Windows uses the standard-call convention
 * (which gives the 32-bit exports their _Name@N decoration) and the LLP64 type sizes. */
#ifndef _JAVASOFT_JNI_MD_H_
#define _JAVASOFT_JNI_MD_H_

/* Empty on purpose: the exports are named by the module-definition file that the build generates
 * from the JNI header. __declspec(dllexport) would make MinGW export its own Name@N spelling
 * beside the _Name@N that a 32-bit JVM looks up. */
#define JNIEXPORT
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

/* 32 bits. The JDK's own Windows header spells it long, which on Windows is the same 32-bit
 * type for the calling convention and the export names; int keeps the sources compiling the
 * same way as against the Linux header (printf formats, int32_t pointers). */
typedef int jint;
typedef long long jlong;
typedef signed char jbyte;

#endif /* !_JAVASOFT_JNI_MD_H_ */
