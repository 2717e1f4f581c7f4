function pre_install(desc)
%PRE_INSTALL  Run by pkg install before src/Makefile: names a missing tool in one line.
%   pkg needs mkoctfile (Debian's octave-dev) to build the modules; without it pkg's own
%   message names no package. The compiler and Octave's headers are checked by src/Makefile.
  mkoctfile = fullfile(__octave_config_info__('bindir'), 'mkoctfile');
  if ~exist(mkoctfile, 'file')
    error('%s: pkg install builds the compiled kernels with %s, which is missing: install octave-dev (apt-get install octave-dev)', ...
          desc.name, mkoctfile);
  end
  [st, ~] = system('command -v make >/dev/null 2>&1');
  if st ~= 0
    error('%s: pkg install runs make, which is missing: install make (apt-get install make)', desc.name);
  end
end
