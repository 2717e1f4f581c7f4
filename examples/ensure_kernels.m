function ensure_kernels()
%ENSURE_KERNELS  Puts the spk M-files and a module folder on the path when they are not there
%   (the examples' set-up; see spk_setup).
  here = fileparts(mfilename('fullpath'));
  if exist('spk_from_sparse', 'file') ~= 2
    addpath(fullfile(fileparts(here), 'mfiles'));
  end
  if exist('bond1_rowptr') ~= 3  %#ok<EXIST>
    spk_setup();
  end
end
