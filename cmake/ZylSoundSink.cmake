# The sound sink of the programs that play sound under Wine. These machines have no audio
# device; with an ALSA configuration whose default PCM is a raw file, Wine offers one wave
# output device that writes there, and a program can read back what it played.
#
# zyl_sound_home(<var> <name> <capture>) makes a home directory of its own for the program
# <name> (under the current binary directory) and sets <var> to the environment to run it
# with: HOME, and ZYL_SOUND_CAPTURE naming the raw file (empty without a sink). With
# <capture> true the home's .asoundrc sends the sound to that file (8-bit or 16-bit frames
# as the program opened the device); with <capture> false the home has no audio device.
function(zyl_sound_home var name capture)
  set(home ${CMAKE_CURRENT_BINARY_DIR}/home_${name})
  file(MAKE_DIRECTORY ${home})
  if(capture)
    set(raw ${home}/played.raw)
    file(WRITE ${home}/.asoundrc
      "pcm.!default { type file; slave.pcm \"null\"; file \"${raw}\"; format \"raw\" }\n")
  else()
    set(raw "")
    file(REMOVE ${home}/.asoundrc)
  endif()
  set(${var} "HOME=${home};ZYL_SOUND_CAPTURE=${raw}" PARENT_SCOPE)
endfunction()
