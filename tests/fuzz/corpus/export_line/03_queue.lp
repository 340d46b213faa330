uecs,room=1,site=a\ b item=1 avg=1,max=2,min=0 1605225900
m f="x\"y"
torn