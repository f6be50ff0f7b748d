# The sound sink of the programs that play sound under Wine. These machines have no audio
# device; with an ALSA configuration whose default PCM is a raw file, Wine offers one wave
# output device that writes there, and a program can read back what it played.
#
# zyl_sound_home(<var> <name> <sink>) makes a home directory of its own for the program
# <name> (under the current binary directory) and sets <var> to the environment to run it
# with: HOME, and ZYL_SOUND_CAPTURE naming the raw file (empty without a sink).
# - <sink> true: the home's .asoundrc sends the sound to that file (8-bit or 16-bit frames as
#   the program opened the device). This sink takes whatever it is given at once: it has no
#   clock of its own.
# - <sink> CLOCKED: the default PCM writes into a FIFO (ZYL_SOUND_FIFO) that a reader of the
#   tests' own (scripts/clocked-sink.py, run by the host's python3: ZYL_SOUND_CLOCK is the
#   command that starts it) drains at the format's byte rate, a page at a time, as a device
#   with a clock and a long period does; the reader keeps what it took in the raw file and
#   writes what it heard into ZYL_SOUND_CLOCK_STATUS. The program starts the reader before
#   it opens the device (the device's open waits for a reader of the FIFO) and stops it by
#   making the file ZYL_SOUND_CLOCK_STOP (tests/support/clockedsink.h).
# - <sink> false: the home has no audio device.
find_program(ZYL_HOST_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
function(zyl_sound_home var name sink)
  set(home ${CMAKE_CURRENT_BINARY_DIR}/home_${name})
  file(MAKE_DIRECTORY ${home})
  set(raw ${home}/played.raw)
  set(extra "")
  if(sink STREQUAL "CLOCKED")
    if(NOT ZYL_HOST_PYTHON3)
      message(FATAL_ERROR "The clocked sound sink needs the host's /usr/bin/python3")
    endif()
    set(fifo ${home}/device.fifo)
    file(WRITE ${home}/.asoundrc
      "pcm.!default { type file; slave.pcm \"null\"; file \"${fifo}\"; format \"raw\" }\n")
    set(extra ";ZYL_SOUND_FIFO=${fifo};ZYL_SOUND_CLOCK=${ZYL_HOST_PYTHON3} ${ZYL_ROOT}/scripts/clocked-sink.py"
              ";ZYL_SOUND_CLOCK_STATUS=${home}/clock.status;ZYL_SOUND_CLOCK_STOP=${home}/clock.stop")
    string(REPLACE ";;" ";" extra "${extra}")
  elseif(sink)
    file(WRITE ${home}/.asoundrc
      "pcm.!default { type file; slave.pcm \"null\"; file \"${raw}\"; format \"raw\" }\n")
  else()
    set(raw "")
    file(REMOVE ${home}/.asoundrc)
  endif()
  set(${var} "HOME=${home};ZYL_SOUND_CAPTURE=${raw}${extra}" PARENT_SCOPE)
endfunction()
